// Requests of the program's URL protocol: what reaches the downloads panel, in order.
#include <gtest/gtest.h>

#include "app/WebRequest.h"

namespace {

const std::string kHost = "127.0.0.1:8443";
const std::string kService = "https://127.0.0.1:8443/ferrox/HMKT_Search_Text.php?";

struct Expected {
  std::string url;  // empty: an asset
  bool clearCart;
  std::string kuid;
};

TEST(WebRequest, LinksAndAssetsInOrder) {
  struct Case {
    std::string request;
    std::vector<Expected> actions;
  } cases[] = {
      {"FerroxClassic://install-cart", {{kService + "textsearchID=6&Banners=1", true, ""}}},
      {"FerroxClassic://INSTALL-PACK/<kuid:1:2>",
       {{kService + "SearchCriteria=%3C%6B%75%69%64%3A%31%3A%32%3E&textsearchID=5&DependencyLevel=5&Banners=1", false, ""}}},
      // The path is escaped: it cannot add query keys of its own.
      {"FerroxClassic://install-pack/a&textsearchID=6",
       {{kService + "SearchCriteria=%61%26%74%65%78%74%73%65%61%72%63%68%49%44%3D%36&textsearchID=5&DependencyLevel=5&Banners=1",
         false, ""}}},
      {"FerroxClassic://x/%3Ckuid:5:6%3E", {{"", false, "<kuid:5:6>"}}},
      {"FerroxClassic://x/<kuid:5:6> \"FerroxClassic://install-cart\"\tFerroxClassic://y/<kuid2:7:8:9>",
       {{"", false, "<kuid:5:6>"}, {kService + "textsearchID=6&Banners=1", true, ""}, {"", false, "<kuid2:7:8:9>"}}},
      // An unclosed quote ends the request after the tokens before it.
      {"FerroxClassic://x/<kuid:1:1> \"FerroxClassic://x/<kuid:2:2>", {{"", false, "<kuid:1:1>"}}},
      // A path that is no KUID names nothing.
      {"FerroxClassic://x/nothing", {}},
      {"", {}},
      // A link whose slash arrived as '>': index 17 neither '/' nor '-' repairs it...
      {"FerroxClassic://x><KUID:3:4>", {{"", false, "<kuid:3:4>"}}},
      {"\"FerroxClassic://x><KUID:3:4>\"", {{"", false, "<kuid:3:4>"}}},
      // ...and a '/' there leaves the request as it is.
      {"\"FerroxClassic:///x><KUID:3:4>\"", {}},
  };
  for (const Case& c : cases) {
    const std::vector<gantrel::WebRequestAction> got = gantrel::ParseWebRequest(c.request, kHost);
    ASSERT_EQ(got.size(), c.actions.size()) << c.request;
    for (size_t i = 0; i < got.size(); ++i) {
      const Expected& e = c.actions[i];
      EXPECT_EQ(got[i].isLink, !e.url.empty()) << c.request;
      EXPECT_EQ(got[i].url, e.url) << c.request;
      EXPECT_EQ(got[i].clearCart, e.clearCart) << c.request;
      if (e.url.empty()) {
        EXPECT_STREQ(got[i].kuid.GetString().Text(), e.kuid.c_str()) << c.request;
      }
    }
  }
}

TEST(WebRequest, TokensEndAtBlanksAndTabsOrQuotes) {
  bool complete = false;
  EXPECT_EQ(gantrel::SplitWebRequest("  a\tb \"c d\"e  ", &complete),
            (std::vector<std::string>{"a", "b", "c d", "e"}));
  EXPECT_TRUE(complete);
  EXPECT_EQ(gantrel::SplitWebRequest("a \"b c", &complete), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(complete);
}

}  // namespace
