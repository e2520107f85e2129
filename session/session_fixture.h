// A session on the fixture scenario with its tables filled by hand, for
// the tests of the preview, the commit and the run.
#ifndef BLOCKMAP_SESSION_SESSION_FIXTURE_H_
#define BLOCKMAP_SESSION_SESSION_FIXTURE_H_

#include <memory>
#include <string>

#include "blockmap/session.h"
#include "session/session_test_access.h"
#include "testing/fixtures.h"

namespace blockmap_testing {

struct RecordTexts {
  std::string block;
  std::string model;
  std::string targets;
  std::string displays;
  std::string configuration;
  std::string area = "__AREA__GAS PLANT ";
};

class SessionTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    session_ = std::make_unique<CtvMap>(nullptr, 0, kProject, kScenario);
  }
  void TearDown() override {
    session_.reset();
    ScenarioTest::TearDown();
  }

  CtvMap& session() { return *session_; }

  static std::unique_ptr<CtvMapStruct> Record(const RecordTexts& t) {
    auto record = std::make_unique<CtvMapStruct>();
    record->SetUnitOp(t.block.c_str());
    record->SetModel(t.model.c_str());
    record->SetTargets(t.targets.c_str());
    record->SetDisplays(t.displays.c_str());
    record->SetConfig(t.configuration.c_str());
    record->SetArea(t.area.c_str());
    return record;
  }
  // Puts the record under its block name into the current-mapping table
  // (and, with `last`, into the last-mapping table).
  void AddCurrent(const RecordTexts& t) {
    CtvMapTestAccess::CurrentMapping(session()).emplace(t.block, Record(t));
  }
  void AddLast(const RecordTexts& t) {
    CtvMapTestAccess::LastMapping(session()).emplace(t.block, Record(t));
  }
  CtvMapStruct& Current(const std::string& key) {
    return *CtvMapTestAccess::CurrentMapping(session()).at(key);
  }
  // After a commit: the current table becomes the last one, as the next
  // run's gathering would find it, and the current table is emptied.
  void CurrentBecomesLast() {
    auto& last = CtvMapTestAccess::LastMapping(session());
    last.clear();
    for (auto& [key, record] : CtvMapTestAccess::CurrentMapping(session())) {
      auto copy = std::make_unique<CtvMapStruct>();
      *copy = *record;  // assignment keeps the model
      last.emplace(key, std::move(copy));
    }
    CtvMapTestAccess::CurrentMapping(session()).clear();
  }

 private:
  std::unique_ptr<CtvMap> session_;
};

}  // namespace blockmap_testing

#endif  // BLOCKMAP_SESSION_SESSION_FIXTURE_H_
