#include <gtest/gtest.h>

#include "fake_windows/memory_registry.h"
#include "platform/registry.h"
#include "support/host_files.h"
#include "support/machine_reset.h"

namespace {

using fake_windows::RegDword;
using fake_windows::RegSz;
using fake_windows::TheMemoryRegistry;

const std::string kSoftware = "\x83\x5C\x83\x74\x83\x67";  // "ソフト"
const std::string kTable = "\x95\x5C";                     // "表"
const std::string kSettings = "Software\\Hobrin\\Durvane v1.0";

RegValue Bytes(RegType type, const std::string& data) { return RegValue{type, data}; }

class MemoryRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { qmtest::ResetMachine(); }
  void TearDown() override { qmtest::ResetMachine(); }

  static void ExpectValue(RegRoot root, const std::string& path, const std::string& name, const RegValue& want) {
    RegValue got;
    ASSERT_TRUE(TheMemoryRegistry().GetValue(root, path, name, &got)) << path << " " << name;
    EXPECT_EQ(static_cast<uint32_t>(got.type), static_cast<uint32_t>(want.type)) << name;
    EXPECT_EQ(got.data, want.data) << name;
  }

  static void LoadFixture() {
    std::string error;
    ASSERT_TRUE(TheMemoryRegistry().LoadRegFile(QM_FIXTURES_DIR "/posix_registry_forms.reg", &error)) << error;
  }
};

TEST_F(MemoryRegistryTest, ReadsEveryValueFormOfTheRegFile) {
  LoadFixture();
  const RegRoot lm = RegRoot::LocalMachine;
  struct Case {
    std::string name;
    RegValue value;
  };
  std::string longData;
  for (int i = 0; i < 32; ++i) longData += static_cast<char>(i);
  const Case cases[] = {
      {"InstallDir", RegSz("C:\\Program Files\\" + kSoftware)},
      {"Escaped", RegSz("say \"hi\" \\ bye")},
      {"", RegSz("default text")},
      {"Count", RegDword(10)},
      {"Raw", Bytes(RegType::Binary, "\x01\x02\xff")},
      {"Expand", Bytes(RegType::ExpandSz, std::string("%TEMP%\0", 7))},
      {"Multi", Bytes(RegType::MultiSz, std::string("a\0b\0\0", 5))},
      {"Nothing", Bytes(RegType::None, "")},
      {"Quad", Bytes(RegType::Qword, std::string("\x01\0\0\0\0\0\0\0", 8))},
      {"Long", Bytes(RegType::Binary, longData)},  // continued over two lines
      {kTable + "\x8E\xA6", RegSz(kTable)},        // "表示"="表": 0x5C trail bytes, no escapes
  };
  for (const Case& c : cases) ExpectValue(lm, kSettings, c.name, c.value);

  RegValue unused;
  EXPECT_FALSE(TheMemoryRegistry().GetValue(lm, kSettings, "Removed", &unused));  // "Removed"=-
  ExpectValue(lm, "Software\\" + kSoftware + "\\" + kTable, "\x96\xBC\x91\x4F", RegSz("\x92\x6C"));  // 名前=値
  ExpectValue(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
              "ProxyEnable", RegDword(1));
  EXPECT_FALSE(TheMemoryRegistry().KeyExists(RegRoot::CurrentUser, "Software\\Gone"));
  EXPECT_FALSE(TheMemoryRegistry().KeyExists(RegRoot::CurrentUser, "Software\\Gone\\Deeper"));
  EXPECT_TRUE(TheMemoryRegistry().KeyExists(RegRoot::CurrentUser, "Software"));
}

TEST_F(MemoryRegistryTest, SavedTextLoadsBackToTheSameTrees) {
  LoadFixture();
  TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, "Odd text", Bytes(RegType::Sz, "no terminator"));
  TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, "Lines", RegSz("a\r\nb"));
  TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, "Short dword", Bytes(RegType::Dword, "\x01\x02"));
  TheMemoryRegistry().SetValue(RegRoot::CurrentUser, "Empty\\Key", "", RegSz(""));
  const std::string saved = TheMemoryRegistry().SaveRegText();
  EXPECT_EQ(saved.rfind("REGEDIT4\r\n\r\n", 0), 0u);

  TheMemoryRegistry().Reset();
  std::string error;
  ASSERT_TRUE(TheMemoryRegistry().LoadRegText(saved, &error)) << error;
  EXPECT_EQ(TheMemoryRegistry().SaveRegText(), saved);
  ExpectValue(RegRoot::LocalMachine, kSettings, "Odd text", Bytes(RegType::Sz, "no terminator"));
  ExpectValue(RegRoot::LocalMachine, kSettings, "Lines", RegSz("a\r\nb"));
  ExpectValue(RegRoot::LocalMachine, kSettings, "Short dword", Bytes(RegType::Dword, "\x01\x02"));
  ExpectValue(RegRoot::LocalMachine, kSettings, "InstallDir", RegSz("C:\\Program Files\\" + kSoftware));

  qmtest::TempFolder folder;
  ASSERT_TRUE(TheMemoryRegistry().SaveRegFile(folder / "saved.reg"));
  EXPECT_EQ(qmtest::ReadHostFile(folder / "saved.reg"), saved);
}

TEST_F(MemoryRegistryTest, DumpsOneKeyAsItsSection) {
  TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, "Version", RegSz("1.0"));
  TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, "cmaxsize", RegDword(50000000));
  TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, "path", RegSz(kSoftware + "\\x"));
  EXPECT_EQ(TheMemoryRegistry().DumpKey(RegRoot::LocalMachine, "software\\HOBRIN\\durvane v1.0"),
            "[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n"
            "\"Version\"=\"1.0\"\r\n"
            "\"cmaxsize\"=dword:02faf080\r\n"
            "\"path\"=\"" + kSoftware + "\\\\x\"\r\n"
            "\r\n");
  EXPECT_EQ(TheMemoryRegistry().DumpKey(RegRoot::LocalMachine, "Software\\Missing"), "");
}

TEST_F(MemoryRegistryTest, RefusesMalformedText) {
  const std::string header = "REGEDIT4\n\n[HKLM\\Software]\n";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"Windows Registry Editor Version 5.00\n", "line 1: expected REGEDIT4"},
      {"REGEDIT4\n\"a\"=\"b\"\n", "line 2: value before any key"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\x]\n", "line 2: unknown root key"},
      {"REGEDIT4\n[HKLM\\x\n", "line 2: a key line must end with ]"},
      {header + "\"a\"=\"open\n", "line 4: unterminated string"},
      {header + "\"a\"=\"bad \\n escape\"\n", "line 4: only \\\\ and \\\" are escapes"},
      {header + "\"a\"=dword:123456789\n", "line 4: dword needs 1 to 8 hex digits"},
      {header + "\"a\"=dword:\n", "line 4: dword needs 1 to 8 hex digits"},
      {header + "\"a\"=hex:01,2g\n", "line 4: bad hex byte \"2g\""},
      {header + "\"a\"=hex:01,\\\n", "line 4: continuation at the end of the file"},
      {header + "\"a\"=hex(zz):01\n", "line 4: bad hex(type)"},
      {header + "\"a\"=string\n", "line 4: unknown value form"},
      {header + "\"a\" \"b\"\n", "line 4: expected ="},
      {header + "\"a\"=\"b\" trailing\n", "line 4: text after the closing quote"},
      {header + "garbage\n", "line 4: unexpected line"},
  };
  for (const Case& c : cases) {
    TheMemoryRegistry().Reset();
    std::string error;
    EXPECT_FALSE(TheMemoryRegistry().LoadRegText(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::string error;
  EXPECT_FALSE(TheMemoryRegistry().LoadRegFile("/nonexistent/file.reg", &error));
}

TEST_F(MemoryRegistryTest, KeysAndValuesMatchWithoutRegardToCase) {
  RegKey* key = Registry().open(RegRoot::LocalMachine, kSettings, RegAccess::All, true);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(Registry().set(key, "Publisher", RegSz("Maker")));
  Registry().close(key);

  key = Registry().open(RegRoot::LocalMachine, "SOFTWARE\\hobrin\\DURVANE V1.0", RegAccess::All, false);
  ASSERT_NE(key, nullptr);
  RegValue value;
  ASSERT_TRUE(Registry().query(key, "PUBLISHER", &value));
  EXPECT_EQ(value.data, RegSz("Maker").data);
  ASSERT_TRUE(Registry().set(key, "publisher", RegSz("Other")));
  Registry().close(key);
  // The name keeps its first case; the data is the new one.
  EXPECT_EQ(TheMemoryRegistry().ValueNames(RegRoot::LocalMachine, kSettings), std::vector<std::string>{"Publisher"});
  ExpectValue(RegRoot::LocalMachine, kSettings, "Publisher", RegSz("Other"));
  // The key keeps the case it was created with.
  EXPECT_EQ(TheMemoryRegistry().DumpKey(RegRoot::LocalMachine, "software\\hobrin\\durvane v1.0")
                .rfind("[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]", 0),
            0u);
  // The roots are separate trees.
  EXPECT_FALSE(TheMemoryRegistry().KeyExists(RegRoot::CurrentUser, kSettings));
}

TEST_F(MemoryRegistryTest, TrailBytesOfDoubleByteNamesAreNeverFolded) {
  // "ア" is 83 41 and "ヂ" is 83 61: their trail bytes differ by ASCII case only.
  EXPECT_NE(fake_windows::FoldRegistryName("\x83\x41"), fake_windows::FoldRegistryName("\x83\x61"));
  EXPECT_EQ(fake_windows::FoldRegistryName("AbC\x83\x41Z"), "abc\x83\x41z");
  TheMemoryRegistry().SetValue(RegRoot::CurrentUser, "K", "\x83\x41", RegSz("a"));
  TheMemoryRegistry().SetValue(RegRoot::CurrentUser, "K", "\x83\x61", RegSz("b"));
  EXPECT_EQ(TheMemoryRegistry().ValueNames(RegRoot::CurrentUser, "K").size(), 2u);
  // A key path holding "ソ" (trail 0x5C) is one component, not two.
  TheMemoryRegistry().SetValue(RegRoot::CurrentUser, "Software\\" + kSoftware, "v", RegSz("1"));
  EXPECT_TRUE(TheMemoryRegistry().KeyExists(RegRoot::CurrentUser, "Software\\" + kSoftware));
  EXPECT_FALSE(TheMemoryRegistry().KeyExists(RegRoot::CurrentUser, "Software\\\x83"));
}

TEST_F(MemoryRegistryTest, OpenCreatesOnlyWhenAsked) {
  EXPECT_EQ(Registry().open(RegRoot::LocalMachine, "A\\B\\C", RegAccess::All, false), nullptr);
  EXPECT_FALSE(TheMemoryRegistry().KeyExists(RegRoot::LocalMachine, "A"));
  RegKey* key = Registry().open(RegRoot::LocalMachine, "A\\B\\C", RegAccess::All, true);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(TheMemoryRegistry().KeyExists(RegRoot::LocalMachine, "A\\B"));
  EXPECT_EQ(TheMemoryRegistry().OpenHandleCount(), 1);
  RegValue value;
  EXPECT_FALSE(Registry().query(key, "missing", &value));
  Registry().close(key);
  EXPECT_EQ(TheMemoryRegistry().OpenHandleCount(), 0);

  // A read-only handle reads but never writes.
  RegKey* reader = Registry().open(RegRoot::LocalMachine, "A\\B", RegAccess::Read, false);
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(Registry().set(reader, "v", RegSz("x")));
  Registry().close(reader);
}

TEST_F(MemoryRegistryTest, HandlesOpenAcrossAResetFail) {
  RegKey* key = Registry().open(RegRoot::CurrentUser, "K", RegAccess::All, true);
  ASSERT_NE(key, nullptr);
  TheMemoryRegistry().Reset();
  TheMemoryRegistry().SetValue(RegRoot::CurrentUser, "K", "v", RegSz("new"));
  RegValue value;
  EXPECT_FALSE(Registry().query(key, "v", &value));
  EXPECT_FALSE(Registry().set(key, "v", RegSz("x")));
  Registry().close(key);
}

TEST_F(MemoryRegistryTest, RegistryObjectReadsWhatTheFileSeeds) {
  LoadFixture();
  TRegistry registry(RegAccess::Read);
  registry.SetRootKey(RegRoot::LocalMachine);
  ASSERT_TRUE(registry.OpenKeyReadOnly("SOFTWARE\\Hobrin\\Durvane v1.0"));
  EXPECT_EQ(registry.ReadString("installdir"), "C:\\Program Files\\" + kSoftware);
  EXPECT_EQ(registry.ReadInteger("Count"), 10);
  registry.CloseKey();
  EXPECT_EQ(TheMemoryRegistry().OpenHandleCount(), 0);
}

}  // namespace
