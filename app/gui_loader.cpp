#include <dlfcn.h>

#include "app/gui_library.h"

namespace kiv {

const GuiEntryPoints* LoadGui(std::string& error) {
  static const GuiEntryPoints* loaded = nullptr;
  if (loaded != nullptr) return loaded;
  // A bare name: the program's run path says where to look ($ORIGIN in the
  // build tree, the installed library folder after make install).
  void* library = dlopen(GUI_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    error = "cannot load the window library: " + std::string(dlerror());
    return nullptr;
  }
  using EntryFn = const GuiEntryPoints* (*)();
  auto entry = reinterpret_cast<EntryFn>(dlsym(library, GUI_ENTRY_SYMBOL));
  if (entry == nullptr) {
    error = "cannot load the window library: " + std::string(GUI_LIBRARY_NAME) + " has no " +
            GUI_ENTRY_SYMBOL;
    return nullptr;
  }
  loaded = entry();
  return loaded;
}

}  // namespace kiv
