/*
 * Tests the support bundle's text helpers. ProfileWithoutSecrets replaces with "(removed)" the
 * value of each secret entry, even in lines commented with ';' or '#', and keeps the name, the
 * blanks around '=' and the line ends. FolderName takes the archive's base name and strips one
 * .tar.gz, .tgz or .tar suffix. It uses a fixed default name when nothing usable remains, as with
 * "/tmp/.tar.gz" or "..".
 */
#include <gtest/gtest.h>

#include "service/CSupportBundle.h"
#include "service/ProfileWithoutSecrets.h"

namespace {

TEST(ProfileWithoutSecrets, RemovesTheValuesOfSecretEntriesOnly) {
    struct Case {
        const char* given;
        const char* expected;
    };
    // Key matches in any case. A section header "[Key]", a bare name and ordinary entries pass
    // through unchanged.
    const Case cases[] = {
        {"[General]\r\nKey=EGRET\r\nWRITELOG=1\r\n",
         "[General]\r\nKey=(removed)\r\nWRITELOG=1\r\n"},
        {"key = EGRET", "key = (removed)"},
        {"  KEY\t=\tEGRET\n", "  KEY\t=\t(removed)\n"},
        {"; Key=OLD\n# key=OLDER\n", "; Key=(removed)\n# key=(removed)\n"},
        {"AdminPassword=x\nPasswd=y\nApiToken=z\nClientSecret=w\n",
         "AdminPassword=(removed)\nPasswd=(removed)\nApiToken=(removed)\nClientSecret=(removed)\n"},
        // Sections, names without a value and ordinary entries stay as they are.
        {"[Key]\nKey\nStart Address=1000\nTrace=/home/u/t.jsonl",
         "[Key]\nKey\nStart Address=1000\nTrace=/home/u/t.jsonl"},
        // A value holding "=" is removed whole.
        {"Key=a=b=c\n", "Key=(removed)\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProfileWithoutSecrets(c.given), c.expected) << c.given;
    }
}

TEST(CSupportBundle, TheFolderIsNamedAfterTheArchive) {
    // Only one suffix is stripped, so "x.tar.gz.tar.gz" keeps "x.tar.gz".
    const std::pair<const char*, const char*> cases[] = {
        {"out/bundle.tar.gz", "bundle"},
        {"case 4711.tgz", "case 4711"},
        {"b.tar", "b"},
        {"plain", "plain"},
        {"/tmp/.tar.gz", "hxd118-support"},
        {"..", "hxd118-support"},
        {"x.tar.gz.tar.gz", "x.tar.gz"},
    };
    for (const auto& [target, folder] : cases) {
        EXPECT_EQ(CSupportBundle::FolderName(target), folder) << target;
    }
}

}  // namespace
