#include "database/AssetRef.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ResourceTestSupport.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"

namespace {

using ResourceTest::MemoryStream;
using ResourceTest::NewRecord;
using ResourceTest::TempRoot;
using ResourceTest::PrivateIndex;

TEST(AssetRef, CopiesShareOneHolder) {
  PrivateIndex p;
  AssetIndexRec* record = NewRecord(KUID(1, 2, 0), "Shed");
  p.index.InsertRecord(record);
  EXPECT_EQ(record->GetRefCount(), 1);
  {
    AssetRef first(new AssetRefHolder(&p.index, record), true);
    EXPECT_EQ(record->GetRefCount(), 2);
    AssetRef second;
    EXPECT_FALSE(second.IsValid());
    EXPECT_TRUE(second.GetKUID().IsNull());
    second = first;
    {
      AssetRef third(second);
      EXPECT_TRUE(third.HasWriteAccess());
      third.ReleaseWriteAccess();
      EXPECT_FALSE(third.HasWriteAccess());
      EXPECT_TRUE(second.HasWriteAccess());
    }
    first = AssetRef();
    // The holder lives on with the second handle.
    EXPECT_EQ(second.GetRecord(), record);
    EXPECT_EQ(second.GetKUID(), KUID(1, 2, 0));
    EXPECT_EQ(record->GetRefCount(), 2);
    second = second;
    EXPECT_TRUE(second.IsValid());
  }
  // The last handle freed the holder and its count on the record.
  EXPECT_EQ(record->GetRefCount(), 1);
}

TEST(AssetRef, AssetPathByAccess) {
  TempRoot root;
  PrivateIndex p;
  AssetIndexRec* record = NewRecord(KUID(1, 2, 0));
  record->localPath = "local/shed";
  p.index.InsertRecord(record);
  AssetRefHolder* holder = new AssetRefHolder(&p.index, record);
  AssetRef reader(holder, false);
  AssetRef writer(holder, true);

  Brov::PString archive;
  Brov::File::Path path;
  EXPECT_TRUE(reader.GetAssetPath(archive, path));
  EXPECT_EQ(std::string(path.Text()), root / "local/shed");

  // Write access needs the editing copy: the whole path is cleared, not only its first character.
  archive = "stale";
  path = std::string(250, 'x').c_str();
  EXPECT_FALSE(writer.GetAssetPath(archive, path));
  EXPECT_EQ(archive.Length(), 0u);
  for (int i = 0; i < Brov::File::Path::kCapacity; ++i) ASSERT_EQ(path.Text()[i], 0) << i;

  record->editingPath = "editing/shed";
  EXPECT_TRUE(writer.GetAssetPath(archive, path));
  EXPECT_EQ(std::string(path.Text()), root / "editing/shed");

  // The built-in copy when there is no local one.
  record->localPath = "";
  record->originalPath = "shed";
  record->originalArchive = "world/base";
  EXPECT_TRUE(reader.GetAssetPath(archive, path));
  EXPECT_STREQ(archive.Text(), "world/base");
  EXPECT_STREQ(path.Text(), "shed");

  // A stored path that would leave the root.
  record->localPath = "../outside";
  EXPECT_FALSE(reader.GetAssetPath(archive, path));
  EXPECT_TRUE(path.IsEmpty());
  record->editingPath = "../outside";
  EXPECT_FALSE(writer.GetAssetPath(archive, path));
}

TEST(AssetRef, OutlivesClearReadAndRemove) {
  PrivateIndex p;
  p.index.InsertRecord(NewRecord(KUID(1, 2, 0), "Shed"));
  p.index.InsertRecord(NewRecord(KUID(1, 3, 0), "Barn"));
  MemoryStream file;
  ASSERT_TRUE(p.index.WriteDatabase(file.stream));

  AssetRef shed(new AssetRefHolder(&p.index, p.index.FindAsset(KUID(1, 2, 0))), false);
  AssetIndexRec* before = shed.GetRecord();
  // Reading the file again frees the index's records; the handle keeps its own alive and then
  // finds the new record of its KUID.
  file.Rewind();
  ASSERT_TRUE(p.index.ReadDatabase(file.stream));
  EXPECT_STREQ(before->userName.Text(), "Shed");
  AssetIndexRec* after = shed.GetRecord();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after, p.index.FindAsset(KUID(1, 2, 0)));
  EXPECT_STREQ(after->userName.Text(), "Shed");

  // Cleared: the held record lives until the handle looks again, then the handle is unbound.
  p.index.Clear();
  EXPECT_STREQ(after->userName.Text(), "Shed");
  EXPECT_EQ(shed.GetRecord(), nullptr);
  EXPECT_FALSE(shed.IsValid());
  EXPECT_TRUE(shed.GetKUID().IsNull());

  // A removed record belongs to the caller and to the handles that hold it.
  file.Rewind();
  ASSERT_TRUE(p.index.ReadDatabase(file.stream));
  AssetRef barn(new AssetRefHolder(&p.index, p.index.FindAsset(KUID(1, 3, 0))), false);
  EXPECT_EQ(p.index.RemoveAsset(KUID(9, 9, 9)), nullptr);
  AssetIndexRec* removed = p.index.RemoveAsset(KUID(1, 3, 0));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(p.index.GetRecordCount(), 1u);
  EXPECT_EQ(p.index.GetSortedCount(), 1u);
  EXPECT_EQ(p.index.FindAsset(KUID(1, 3, 0)), nullptr);
  removed->Release();
  EXPECT_STREQ(removed->userName.Text(), "Barn");  // the handle still holds it
  EXPECT_EQ(barn.GetRecord(), nullptr);
}

}  // namespace
