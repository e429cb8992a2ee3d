#pragma once
// The author's details that new configurations take as defaults, kept in the template
// folder's "personalDetails.txt".
#include "brov/base/PString.h"

namespace OvelLib {

struct PersonalDetails {
  Brov::PString author;
  Brov::PString license;
  Brov::PString organisation;
  Brov::PString email;
  Brov::PString website;
  bool bannerOn = true;
  bool inputBoxOn = true;
};

}  // namespace OvelLib
