// A test fixture for the host's store: a temporary store directory with
// host messages captured, reset after each case.
#ifndef BLOCKMAP_HOST_STORE_TEST_UTIL_H_
#define BLOCKMAP_HOST_STORE_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/messages.h"
#include "host/record_store.h"

namespace host_test {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/blockmap-store-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    host::SetStoreDirectory(dir_);
    host::ClearStoreFailure();
    host::SetMessageSink([this](const std::string& text) { messages_.push_back(text); });
  }
  void TearDown() override {
    host::CloseAllRecordFiles();
    host::SetMessageSink({});
    host::SetStoreDirectory("");
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // A record file ("NAME.rmq") is a part of the folder's database; any other
  // name is a file on disk.
  bool FileExists(const std::string& name) const {
    const std::string suffix = ".rmq";
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return host::RecordFileExists(Path(name.substr(0, name.size() - suffix.size())));
    }
    return std::filesystem::exists(Path(name));
  }
  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string dir_;
  std::vector<std::string> messages_;
};

}  // namespace host_test

#endif  // BLOCKMAP_HOST_STORE_TEST_UTIL_H_
