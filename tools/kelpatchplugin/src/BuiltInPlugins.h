#pragma once
// The patch plug-in's built-in plugin list. The plug-in carries the engine inside itself, so
// the engine's plugin registry cannot find a plugin entry in a host module; instead it calls
// GetStaticPluginList as the last step of each creation, after it has read its plugin lists.
// The list makes the plug-in's eight material plugins and sixteen resource factories. Each
// object is made by its class's maker, which the module holding the class defines; a row whose
// maker is not linked in is left out, so nothing is ever registered under a row's name without
// its real class behind it.
#include <cstddef>

namespace Brov {
class PString;
class UId;
}  // namespace Brov

namespace kelpatch {

struct BuiltInPluginRow {
  // Constructs the object on the heap; it registers itself with the registry while it is made.
  using Maker = void (*)(const Brov::PString& name, const Brov::UId& classId, const Brov::UId& groupId);
  const char* className;  // the class the row makes
  const char* name;       // plugin name, or the resource factory's key
  const char* classId;    // the engine's text form of the class identifier
  Maker maker;            // null while the class's module is not linked in
};

// The material plugins (group kMaterialGroupId) and the resource factories (group
// kResourceFactoryGroupText), each in the order they are made.
inline constexpr size_t kMaterialPluginRows = 8;
inline constexpr size_t kResourceTypeRows = 16;
extern const char* const kMaterialGroupText;
extern const char* const kResourceFactoryGroupText;
const BuiltInPluginRow* MaterialPluginTable();
const BuiltInPluginRow* ResourceTypeTable();

// Makes the objects of every row that has a maker, in order, in the given group. Each name is
// interned for the construction and released after; nothing made is kept here (the registry
// holds it). An allocation that fails leaves that row out.
void MakeBuiltInPlugins(const BuiltInPluginRow* rows, size_t count, const char* groupText);

}  // namespace kelpatch

// The whole list: the material plugins, then the resource factories. Installed with
// Brov::PluginSystem::SetStaticPluginList while the plug-in is loaded.
void GetStaticPluginList();
