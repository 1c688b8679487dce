/*
 * Calls the module with C-style arguments and turns the exceptions that end its run into a
 * ModuleEnd and a trace line.
 */
#include "visit/enter_module.h"

#include "viewer/driver.h"

namespace quorvex {

ModuleEnd enterModule(StandinHost& host, FileSystem& files, const std::vector<std::string>& argv) {
  std::vector<const char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(argument.c_str());
  // The closing null is not counted in argc.
  pointers.push_back(nullptr);
  try {
    runModule(host, host.hostData, files, static_cast<int>(argv.size()), pointers.data());
  } catch (const ModuleReturn&) {
    host.trace.line("return");
    return ModuleEnd::Returned;
  } catch (const CallerHangup&) {
    host.trace.line("hangup");
    return ModuleEnd::HungUp;
  }
}

}  // namespace quorvex
