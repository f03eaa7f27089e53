#include "app/services/keyboard_runtime_diagnostics.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/json/json_error.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using Diagnostics = KeyboardRuntimeDiagnostics;
using Phase = Diagnostics::Phase;
using Metric = Diagnostics::Metric;

TEST(RuntimeDiagnostics, EveryPhaseAndMetricConvertsToItsRawValueAndBack) {
  std::set<std::string_view> phaseNames;
  for (Phase phase : Diagnostics::allPhases()) {
    EXPECT_EQ(Diagnostics::phase(Diagnostics::rawValue(phase)), phase);
    phaseNames.insert(Diagnostics::rawValue(phase));
  }
  EXPECT_EQ(phaseNames.size(), 41u);
  std::set<std::string_view> metricNames;
  for (Metric metric : Diagnostics::allMetrics()) {
    EXPECT_EQ(Diagnostics::metric(Diagnostics::rawValue(metric)), metric);
    metricNames.insert(Diagnostics::rawValue(metric));
  }
  EXPECT_EQ(metricNames.size(), 29u);
}

TEST(RuntimeDiagnostics, CasesKeepTheirOrder) {
  auto phases = Diagnostics::allPhases();
  ASSERT_EQ(phases.size(), 41u);
  EXPECT_EQ(Diagnostics::rawValue(phases.front()), "loadViewBegin");
  EXPECT_EQ(Diagnostics::rawValue(phases[5]), "viewLoadEnd");
  EXPECT_EQ(Diagnostics::rawValue(phases[20]), "nativeStartEnd");
  EXPECT_EQ(Diagnostics::rawValue(phases[35]), "candidateBatchSlow");
  EXPECT_EQ(phases.back(), Phase::checkpointSlow);
  auto metrics = Diagnostics::allMetrics();
  ASSERT_EQ(metrics.size(), 29u);
  EXPECT_EQ(Diagnostics::rawValue(metrics.front()), "ready");
  EXPECT_EQ(Diagnostics::rawValue(metrics[14]), "fullAccess");
  EXPECT_EQ(Diagnostics::rawValue(metrics.back()), "recencyPublishMilliseconds");
}

TEST(RuntimeDiagnostics, TextsThatNameNoCaseGiveNothing) {
  EXPECT_EQ(Diagnostics::phase("checkpointSlow"), Phase::checkpointSlow);
  for (std::string_view text : {"CheckpointSlow", "checkpointslow", " checkpointSlow", "checkpointSlow ", "", "ready"}) {
    EXPECT_EQ(Diagnostics::phase(text), std::nullopt) << text;
  }
  EXPECT_EQ(Diagnostics::metric("ready"), Metric::ready);
  EXPECT_EQ(Diagnostics::metric("Ready"), std::nullopt);
  EXPECT_EQ(Diagnostics::metric("checkpointSlow"), std::nullopt);
}

TEST(RuntimeDiagnostics, APhaseIsCodedInJsonAsItsRawValue) {
  EXPECT_EQ(json::write(json::Value(Phase::candidateBatchSlow)), "\"candidateBatchSlow\"");
  EXPECT_EQ(json::parse("\"nativeBatchSlow\"").get<Phase>(), Phase::nativeBatchSlow);
  EXPECT_FAILURE(json::parse("\"NativeBatchSlow\"").get<Phase>(), json::JsonError::invalidValue);
  EXPECT_FAILURE(json::parse("36").get<Phase>(), json::JsonError::wrongType);
  EXPECT_FAILURE(json::parse("null").get<Phase>(), json::JsonError::nullValue);
}

}  // namespace
}  // namespace quillix
