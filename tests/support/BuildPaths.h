// Where a test finds the trees it was built from: files and folders of the build tree (the
// programs and data the build made) and of the source tree (templates, servers, fixtures).
//
// Only the test support knows the trees' places; a test names a path relative to a tree's top,
// and the definitions the build gives the tests (BROV_TEST_SOURCE_DIR, GANTREL_ZAL and the
// like) expand to these calls. So no other compilation carries an absolute path of the tree,
// and a clone of the tree in another folder compiles to the same objects and is served by the
// compiler cache.
#pragma once

namespace brov_test {

// The build tree's top joined with `relative` ("" names the top itself, without a trailing
// separator). The text stays valid for the whole process.
const char* BuildPath(const char* relative);

// The same for the source tree.
const char* SourcePath(const char* relative);

}  // namespace brov_test
