// Writing a container tree back into a tag container: one writer per tag type, each running
// the tag's rules and the checks that need the finished tree.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Container.h"
#include "DataManager.h"
#include "ErrorHandler.h"
#include "MeshData.h"
#include "MessageText.h"
#include "Tag.h"
#include "TextHelpers.h"
#include "ValidationRules.h"
#include "brov/base/ArrayReserve.h"
#include "platform/CrtNumbers.h"
#include "tags/TagDatabaseFile.h"
#include "values/KUID.h"

namespace OvelLib {

namespace {

const char* TextOf(const Brov::PString& text) { return text.Text() ? text.Text() : ""; }

Brov::PString OwnerName(const Tag* tag) { return tag->owner ? tag->owner->GetName() : Brov::PString(""); }

// Does no more than add the message, and is silent without a handler. It does not affect success,
// so each writer sets its own answer beside the call.
void Report(bool error, int message, Tag* tag, std::initializer_list<ResultArgument> arguments) {
  ErrorHandler* handler = ErrorHandler::Instance();
  if (!handler) return;
  if (error)
    handler->AddError(FormatMessage(message, arguments), tag);
  else
    handler->AddWarning(FormatMessage(message, arguments), tag);
}

// "kind" values that share one kind on disk.
std::string NormalisedKind(const std::string& kind) {
  // Compares lower-case names, so the caller lowers the text first. A kind not named here passes
  // through unchanged.
  if (kind == "double-track" || kind == "tunnel") return "bridge";
  if (kind == "chunky-track" || kind == "mesh-reducing-track" || kind == "hybrid-reducing-track") return "track";
  if (kind == "scenery-trackside") return "scenery";
  return kind;
}

// A number that a float cannot hold, named with its tag.
constexpr int kNumberNotHeldMessage = 195;

// Reports number, of tag's value, as one a float cannot hold, and keeps the value as its text:
// stored as a float it would be infinite, which the text form cannot write, or would read back
// as another number. The text holds what the configuration said, and reads as it did.
bool KeepNumberNotHeld(Tag* tag, const char* number, TagContainer* output) {
  Report(true, kNumberNotHeldMessage, tag, {number, tag->name});
  output->SetString(tag->name, TextOf(tag->value));
  // The constant false lets a writer return this call directly as its own failure.
  return false;
}

// "1, 2 3" gives three numbers. An empty value gives a single 0, so the array is never empty.
TagFloatArray FloatArray(const Brov::PString& value) {
  const std::vector<float> numbers = ParseFloatList(TextOf(value));
  TagFloatArray out;
  Brov::ReserveMore(out, uint32_t(numbers.size()));
  for (float number : numbers) out.Add(number);
  return out;
}

// Reads the leading decimal digits: "12.7" gives 12, and text that is no number gives 0.
int IntegerOf(const Brov::PString& value) { return platform::CrtStrtol(TextOf(value), nullptr, 10); }

// The file-path checks shared by both file-path writers; meshExtensions differ between them.
bool WriteFilePath(Tag* tag, TagContainer* output, std::initializer_list<const char*> meshExtensions) {
  bool ok = true;
  const Brov::PString ownerName = OwnerName(tag);
  if (tag->value.Length() == 0) {
    Report(true, 96, tag, {tag->name, ownerName});
    ok = false;
  }
  // The backslashes go into a local copy. The tag keeps its value as it was, and that is what its
  // rules see.
  std::string path = Str(tag->value);
  for (char& c : path)
    if (c == '/') c = '\\';
  const auto any = [&](std::initializer_list<const char*> extensions) {
    for (const char* extension : extensions)
      if (HasExtension(path, extension)) return true;
    return false;
  };
  const std::string datatype = Str(tag->datatype);
  // An unsuitable extension is reported without changing the answer, which depends on the value
  // not being empty and on the tag's rules.
  if (datatype == "meshes" && !any(meshExtensions))
    Report(true, 95, tag, {tag->name, ownerName});
  else if (datatype == "image" && !any({"bmp", "tga", "jpg", "texture", "txt"}))
    Report(true, 94, tag, {tag->name, ownerName});
  else if (datatype == "animation" && !any({"kin"}))
    Report(true, 93, tag, {tag->name, ownerName});
  if (!tag->Validate()) ok = false;
  // A text-form file is stored without its last extension: "a/body.lm.txt" becomes "a\body.lm".
  // This has to follow the extension checks, which need the full name.
  if (HasExtension(path, "txt")) path.resize(path.size() - 4);
  output->SetString(tag->name, path.c_str());
  return ok;
}

// A name the text form cannot hold as it stands.
constexpr int kNameNotWrittenMessage = 194;

// Whether output's own names all write back as text. The text writer leaves out a name that
// would not read back (holding a '}', starting with a '{', longer than a line's name is read)
// and a name it would spell like another name there (letter case, bytes written as '_'): the
// configuration would lose those tags when saved. Each such tag or child is reported; one
// without a name is left to its writer's message (97) or to the export's closing one.
bool NamesWriteBack(const Brov::PString& containerName, const std::vector<Tag*>& tags,
                    const std::vector<Container*>& children, const TagContainer& output) {
  const std::vector<int> leftOut = TagDatabaseFile::TagsLeftOut(output.GetChunk());
  if (leftOut.empty()) return true;
  // What holds each name of output: the last tag or child stored under it.
  std::unordered_map<const void*, std::pair<Tag*, Container*>> holders;
  // Names are interned, so equal ones share a node and the pointer can serve as key. Tags of type
  // kNone were not written and so hold no name.
  for (Tag* tag : tags)
    if (tag->type != Tag::kNone) holders[tag->name.GetNode()] = {tag, nullptr};
  for (Container* child : children) {
    // Must choose between the two names exactly as Write does, or the child would not be found
    // under the name it was stored by.
    const Brov::PString& name = child->GetSavingName().Length() > 0 ? child->GetSavingName() : child->GetName();
    holders[name.GetNode()] = {nullptr, child};
  }
  ErrorHandler* handler = ErrorHandler::Instance();
  for (const int i : leftOut) {
    const Brov::PString name = output.GetSubTagName(i);
    const auto holder = holders.find(name.GetNode());
    if (!handler || name.Length() == 0 || holder == holders.end()) continue;
    const Brov::PString message = FormatMessage(kNameNotWrittenMessage, {name, containerName});
    if (holder->second.first)
      handler->AddError(message, holder->second.first);
    else
      handler->AddError(message, holder->second.second);
  }
  // Some name is lost, so the answer is false even when no message could be given for it.
  return false;
}

}  // namespace

// Writes the tags and then the children, and goes on after a failure so that one run reports as
// much as it can. False means that something failed, not that output is empty.
bool Container::Write(TagContainer* output) {
  if (!output) return false;
  output->Create();
  // Extensions stand in place of everything else: no tag is written, no rule is run and no child
  // is visited.
  if (m_extensions) {
    TagContainer extensions = *m_extensions;
    output->SetSubContainer("extensions", extensions);
    return true;
  }
  bool ok = true;
  // Copied so that this loop and the name check at the end work through the same tags, even if the
  // list itself changes while the rules run.
  const std::vector<Tag*> tags = m_tags;
  for (Tag* tag : tags) {
    // Changes the tag itself, before its writer runs, so the rules see the shared kind too:
    // "Tunnel" is lowered to "tunnel" and becomes "bridge".
    if (tag->name == "kind") tag->value = NormalisedKind(Lower(Str(tag->value))).c_str();
    bool written = true;
    switch (tag->type) {
      case Tag::kFloat: written = WriteFloatTag(tag, output); break;
      case Tag::kString: written = WriteTextTag(tag, output); break;
      case Tag::kNone: break;
      case Tag::kInt: written = WriteIntTag(tag, output); break;
      case Tag::kBool: written = WriteBoolTag(tag, output); break;
      case Tag::kVector2: written = WriteVector2Tag(tag, output); break;
      case Tag::kVector3: written = WriteVector3Tag(tag, output); break;
      case Tag::kVector4: written = WriteVector4Tag(tag, output); break;
      case Tag::kVector5: written = WriteVector5Tag(tag, output); break;
      case Tag::kFloatList: written = WriteFloatListTag(tag, output); break;
      case Tag::kComboBox: written = WriteComboBoxTag(tag, output); break;
      case Tag::kIntComboBox: written = WriteIntComboBoxTag(tag, output); break;
      case Tag::kListBox: written = WriteListBoxTag(tag, output); break;
      case Tag::kDoubleString: written = WriteDoubleStringTag(tag, output); break;
      case Tag::kKUID: written = WriteKUIDTag(tag, output); break;
      case Tag::kFilePath: written = WriteFilePathTag(tag, output); break;
      case Tag::kFilePathEdit: written = WriteFilePathEditTag(tag, output); break;
      case Tag::kStringKUID: written = WriteStringKUIDTag(tag, output); break;
      case Tag::kKUIDBrowser: written = WriteKUIDBrowserTag(tag, output); break;
      case Tag::kStringKUIDBrowser: written = WriteStringKUIDBrowserTag(tag, output); break;
      // Takes tags of type kOther, whose names the template does not know, so their text survives
      // a save.
      default: written = WriteStringTag(tag, output); break;
    }
    if (!written) ok = false;
  }
  const std::vector<Container*> children = m_children;
  for (Container* child : children) {
    TagContainer nested;
    nested.Create();
    output->SetSubContainer(child->GetSavingName().Length() > 0 ? child->GetSavingName() : child->GetName(), nested);
    if (!child->Write(&nested)) ok = false;
    // The child's own rules run once its tags and children are written. Write does this for its
    // children and not for the container it is called on.
    if (!child->RunContainerValidation()) ok = false;
  }
  // Comes last because it needs every name in output, and the tag names as the writers have left
  // them, some in lower case.
  if (!NamesWriteBack(GetName(), tags, children, *output)) ok = false;
  return ok;
}

// The rules run before the range test, so their messages appear either way. "1e39" is beyond a
// float, so it is kept as text and the answer is false.
bool Container::WriteFloatTag(Tag* tag, TagContainer* output) {
  const bool ok = tag->Validate();
  if (!FitsFloat(TextOf(tag->value))) return KeepNumberNotHeld(tag, TextOf(tag->value), output);
  output->SetFloat(tag->name, static_cast<float>(platform::CrtAtof(TextOf(tag->value))));
  return ok;
}

bool Container::WriteTextTag(Tag* tag, TagContainer* output) {
  bool ok = true;
  // An empty text is an error of its own and skips the rules, but it is still written so that the
  // tag is not lost.
  if (tag->value.Length() == 0) {
    Report(true, 103, tag, {tag->name, OwnerName(tag)});
    ok = false;
  } else {
    ok = tag->Validate();
  }
  output->SetString(tag->name, tag->value.Text() ? tag->value : Brov::PString(""));
  return ok;
}

bool Container::WriteIntTag(Tag* tag, TagContainer* output) {
  const bool ok = tag->Validate();
  output->SetInt(tag->name, IntegerOf(tag->value));
  return ok;
}

bool Container::WriteBoolTag(Tag* tag, TagContainer* output) {
  const bool ok = tag->Validate();
  // Only the exact text "1" is true; "true" or "01" is written as false.
  output->SetBool(tag->name, tag->value == "1");
  return ok;
}

// The vector types share the list writer, which does not compare the count of numbers with the
// type: two numbers in a vector3 are written as two.
bool Container::WriteVector2Tag(Tag* tag, TagContainer* output) { return WriteFloatListTag(tag, output); }
bool Container::WriteVector3Tag(Tag* tag, TagContainer* output) { return WriteFloatListTag(tag, output); }
bool Container::WriteVector4Tag(Tag* tag, TagContainer* output) { return WriteFloatListTag(tag, output); }
bool Container::WriteVector5Tag(Tag* tag, TagContainer* output) { return WriteFloatListTag(tag, output); }

bool Container::WriteFloatListTag(Tag* tag, TagContainer* output) {
  const bool ok = tag->Validate();
  // One number that does not fit keeps the whole value as text: "1 2 1e39" is stored as that
  // string, not as an array of the other two.
  if (const auto number = FirstNumberNotFitting(TextOf(tag->value)))
    return KeepNumberNotHeld(tag, number->c_str(), output);
  output->SetFloatArray(tag->name, FloatArray(tag->value));
  return ok;
}

// Writes the chosen text and, for a registered source, first tests it against what the store has
// gathered from the rest of the tree. That is why the test waits until now.
bool Container::WriteComboBoxTag(Tag* tag, TagContainer* output) {
  bool ok = true;
  const Brov::PString ownerName = OwnerName(tag);
  if (tag->value.Length() == 0) Report(true, 101, tag, {tag->name, ownerName});
  DataManager* store = DataManager::Instance();
  if (tag->sourceRegistered && store && !store->IsTagValueAPotentialComboSource(tag->value, tag->source)) {
    // Mutes only the general case at the end. With a mesh problem or an alias, a missing source
    // there is not held against the tag.
    const bool quiet = store->HasMeshProblem() || store->IsAlias();
    Container* owner = tag->owner;
    // Without an owner this is empty, so neither of the branches that use owner can be entered.
    const std::string elementType = owner ? Str(owner->GetElementType()) : std::string();
    if (tag->source == "attachment" && elementType == "mesh-element") {
      bool hasParentTag = false;
      for (const Tag* other : owner->GetTags()) {
        if (other->name != "att-parent") continue;
        hasParentTag = true;
        if (!owner->GetParent()) continue;
        // The siblings the parent tag names, in order.
        const std::vector<Container*> named = owner->GetParent()->FindChildren(other->value);
        for (Container* sibling : named) {
          if (const MeshData* mesh = store->GetContainerMesh(sibling)) {
            // One message for each named sibling whose mesh is known, giving that mesh's path. A
            // sibling without a mesh brings no message, as there is nothing to name.
            Report(true, 104, tag, {tag->name, ownerName, mesh->GetPath()});
            ok = false;
          }
        }
      }
      // An attachment point on a mesh element has to belong to some parent, so the absence of
      // "att-parent" is an error in itself, distinct from a parent lacking the point.
      if (!hasParentTag) {
        Report(true, 118, tag, {ownerName});
        ok = false;
      }
    } else if (tag->source == "attachment" && (elementType == "effect-corona" || elementType == "effect-attachment")) {
      // For effects the mesh is taken from the container two levels up. If that container or its
      // mesh is absent, nothing is reported.
      Container* parent = owner->GetParent();
      Container* grandparent = parent ? parent->GetParent() : nullptr;
      if (const MeshData* mesh = grandparent ? store->GetContainerMesh(grandparent) : nullptr) {
        Report(true, 104, tag, {tag->name, ownerName, mesh->GetPath()});
        ok = false;
      }
    } else if (!quiet) {
      Report(true, 104, tag, {tag->name, ownerName, "..."});
      ok = false;
    }
  }
  if (!tag->Validate()) ok = false;
  output->SetString(tag->name, tag->value.Text() ? tag->value : Brov::PString(""));
  return ok;
}

// Stores the number that the text begins with, not the text. An empty value is reported and
// written as 0, and the answer is left to the rules.
bool Container::WriteIntComboBoxTag(Tag* tag, TagContainer* output) {
  if (tag->value.Length() == 0) Report(true, 101, tag, {tag->name, OwnerName(tag)});
  const bool ok = tag->Validate();
  output->SetInt(tag->name, IntegerOf(tag->value));
  return ok;
}

bool Container::WriteListBoxTag(Tag* tag, TagContainer* output) {
  if (tag->value.Length() == 0) Report(true, 102, tag, {tag->name, OwnerName(tag)});
  const bool ok = tag->Validate();
  output->SetString(tag->name, tag->value.Text() ? tag->value : Brov::PString(""));
  return ok;
}

bool Container::WriteKUIDTag(Tag* tag, TagContainer* output) {
  const bool ok = tag->Validate();
  output->SetKUID(tag->name, KUID(TextOf(tag->value)));
  return ok;
}

bool Container::WriteStringKUIDTag(Tag* tag, TagContainer* output) {
  bool ok = true;
  if (tag->name.Length() == 0) {
    Report(true, 97, tag, {tag->name, OwnerName(tag)});
    ok = false;
  }
  if (!tag->Validate()) ok = false;
  // The name is lowered in the tag itself, after the rules have seen the original and before it is
  // stored: "Body" is written as "body". A real change is counted and so makes the name indexes
  // rebuild.
  tag->name = Lower(Str(tag->name)).c_str();
  output->SetKUID(tag->name, KUID(TextOf(tag->value)));
  return ok;
}

bool Container::WriteDoubleStringTag(Tag* tag, TagContainer* output) {
  bool ok = true;
  if (tag->name.Length() == 0) {
    Report(true, 97, tag, {tag->name, OwnerName(tag)});
    ok = false;
  }
  if (tag->value.Length() == 0) {
    // Given as a warning, although the answer still becomes false.
    Report(false, 96, tag, {tag->name, OwnerName(tag)});
    ok = false;
  }
  if (!tag->Validate()) ok = false;
  tag->name = Lower(Str(tag->name)).c_str();
  output->SetString(tag->name, tag->value.Text() ? tag->value : Brov::PString(""));
  return ok;
}

bool Container::WriteFilePathTag(Tag* tag, TagContainer* output) {
  // A mesh in text form needs the double extension here: "body.lm.txt" is accepted, a plain
  // "body.txt" is not. WriteFilePathEditTag accepts both.
  return WriteFilePath(tag, output, {"im", "lm", "lm.txt", "pm"});
}

bool Container::WriteFilePathEditTag(Tag* tag, TagContainer* output) {
  return WriteFilePath(tag, output, {"im", "lm", "txt", "pm"});
}

bool Container::WriteKUIDBrowserTag(Tag* tag, TagContainer* output) {
  // Both checks run before their answers are joined, so a failed rule does not suppress the
  // messages about the asset.
  const bool rules = tag->Validate();
  const bool asset = CheckKUIDTag(*tag);
  output->SetKUID(tag->name, KUID(TextOf(tag->value)));
  return rules && asset;
}

bool Container::WriteStringKUIDBrowserTag(Tag* tag, TagContainer* output) {
  bool ok = true;
  if (tag->name.Length() == 0) {
    Report(true, 97, tag, {tag->name, OwnerName(tag)});
    ok = false;
  }
  if (!tag->Validate()) ok = false;
  if (!CheckKUIDTag(*tag)) ok = false;
  // Stored under the name as it stands, without the lower-casing that WriteStringKUIDTag does.
  output->SetKUID(tag->name, KUID(TextOf(tag->value)));
  return ok;
}

// Runs no rules and cannot fail. Where the name was unknown to the template, CreateGUIBasedOnType
// has dealt with the message.
bool Container::WriteStringTag(Tag* tag, TagContainer* output) {
  output->SetString(tag->name, tag->value.Text() ? tag->value : Brov::PString(""));
  return true;
}

}  // namespace OvelLib
