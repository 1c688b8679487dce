/*
 * Looks up the page's built-in files by exact path and fills the board's name into HTML, escaping
 * the name first so that it shows as text instead of becoming markup.
 */
#include "web/web_assets.h"

namespace quorvex {

const WebAsset* findWebAsset(std::string_view path) {
  for (const WebAsset& asset : webAssets()) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

namespace {

std::string escapedForHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string withBoardName(std::string_view html, std::string_view boardName) {
  static constexpr std::string_view kMark = "@BOARD_NAME@";
  const std::string name = escapedForHtml(boardName);
  std::string out;
  // Only the text after each mark is searched again, so a board name that itself contains the mark
  // is not replaced a second time.
  for (std::size_t at; (at = html.find(kMark)) != std::string_view::npos;) {
    out += html.substr(0, at);
    out += name;
    html.remove_prefix(at + kMark.size());
  }
  out += html;
  return out;
}

}  // namespace quorvex
