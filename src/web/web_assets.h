// The web page's fixed files, built into the program: the server answers only with these.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorvex {

/// One fixed file of the page.
struct WebAsset {
  std::string_view path;   // where it is served, e.g. "/app.js"
  std::string_view type;   // its media type, e.g. "text/javascript"
  std::string_view bytes;  // its contents
};

/// Every fixed file of the page, by the path it is served at.
std::span<const WebAsset> webAssets();
/// The fixed file served at path (no query string), or nullptr.
const WebAsset* findWebAsset(std::string_view path);
/// False when the program was built without the page's terminal library (npm could not fetch it):
/// the page at "/" then only says so.
bool webPageBuilt();
/// The page html with each @BOARD_NAME@ replaced by boardName, escaped for HTML.
std::string withBoardName(std::string_view html, std::string_view boardName);

}  // namespace quorvex
