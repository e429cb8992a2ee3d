#pragma once
// The rules a template entry can attach to a tag or a container through its "validation"
// entry, the number-list reading they share, and the check of a tag that names another asset.
// Every rule reports its findings to the message list and answers false when it reported an
// error (or, in the few cases so marked, when it could not check at all).
#include <optional>
#include <string>
#include <vector>

#include "Container.h"
#include "Tag.h"

namespace OvelLib {

// The numbers of a value: blanks and commas separate; empty tokens are skipped; each token is
// read as a decimal number (text that is no number reads 0), never by the process locale. A
// text without any token gives the one number 0.
std::vector<float> ParseFloatList(const char* text);

// Whether a float holds the number a text reads as (read as ParseFloatList reads a token): not
// when the number lies beyond a float's range on either side, nor when the text spells an
// infinity or a NaN, as the C library spells them ("inf", "nan") or as the number texts write
// them ("1.#INF", "-1.#IND", "1.#QNAN"). Stored, such a value would be infinite, or would read
// back as another number (the number texts' spellings read as 1).
bool FitsFloat(const char* number);
// The first token of text (split as ParseFloatList splits it) that FitsFloat refuses; nothing
// when all fit.
std::optional<std::string> FirstNumberNotFitting(const char* text);

// The tag rule of that name (names compare exactly), or null.
TagRule FindTagRule(const char* name);

bool ValidateSnapModeZero(Tag& tag, TagContainer& arguments);
bool ValidateIsTracksideType(Tag& tag, TagContainer& arguments);
bool ValidateNeedCollateMeshes(Tag& tag, TagContainer& arguments);
bool ValidateIsPositive(Tag& tag, TagContainer& arguments);
bool ValidateIsNotZero(Tag& tag, TagContainer& arguments);
// Arguments "min" and "max", each 0 when absent.
bool ValidateRange(Tag& tag, TagContainer& arguments);
bool ValidateNotOwnParent(Tag& tag, TagContainer& arguments);
// The value must name an attachment point of the mesh inspected for the grandparent container.
bool ValidateMustBeOwnParent(Tag& tag, TagContainer& arguments);
// Each number of the value must name a child of the grandparent's "lights" container.
bool ValidateMustBeInLightContainer(Tag& tag, TagContainer& arguments);
// Arguments "0" and "1" name two tags that must both be in the tag's container.
bool ValidateMustBePaired(Tag& tag, TagContainer& arguments);
// The container rule: no two children, and no two tags, of one name.
bool ValidateUniqueNames(Container& container, TagContainer& arguments);

// The check of a tag naming another asset: the newest version of that asset must be known,
// have a location, and (when the tag has a category filter) match it. False only for the
// category mismatch.
bool CheckKUIDTag(Tag& tag);

}  // namespace OvelLib
