#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillix::testing {

// The published table of capacity limits, typed out independently of the
// source table so that a slip in either shows up.
struct CapacityLimitRow {
  std::string_view field;
  std::int64_t legacy5000;
  std::int64_t expanded10000;
};

inline constexpr std::array<CapacityLimitRow, 31> kCapacityLimitTable{{
    {"termRows", 5000, 10000},
    {"nativePositiveRows", 5000, 10000},
    {"producerTermRows", 5000, 10000},
    {"modelTermRows", 5000, 10000},
    {"modelTombstoneRows", 5000, 10000},
    {"observedCountKeys", 5000, 10000},
    {"appliedGenerationKeys", 5000, 10000},
    {"producerAcceptedKeys", 5000, 10000},
    {"producerRepresentedKeys", 5000, 10000},
    {"recentTermRows", 5000, 10000},
    {"cloudFenceKeys", 10000, 10000},
    {"learningArchiveBytes", 2 * 1024 * 1024, 2 * 1024 * 1024},
    {"nativeTsvBytes", 2 * 1024 * 1024, 2 * 1024 * 1024},
    {"recentArchiveBytes", 2 * 1024 * 1024, 2 * 1024 * 1024},
    {"journalBytes", 8 * 1024 * 1024, 8 * 1024 * 1024},
    {"checkpointStateBytes", 8 * 1024 * 1024, 8 * 1024 * 1024},
    {"runtimeBytes", 12 * 1024 * 1024, 12 * 1024 * 1024},
    {"producerFileBytes", 4 * 1024 * 1024, 4 * 1024 * 1024},
    {"cloudStateBytes", 12 * 1024 * 1024, 12 * 1024 * 1024},
    {"responseBytes", 4 * 1024 * 1024, 4 * 1024 * 1024},
    {"producerRecordsPerBatch", 128, 128},
    {"eventRecordsPerBatch", 128, 128},
    {"recentComponents", 40000, 40000},
    {"producersPerDevice", 8, 8},
    {"producersPerGroup", 64, 64},
    {"componentRows", 64000, 64000},
    {"requestBodyBytes", 512 * 1024, 512 * 1024},
    {"requestWrapperBytes", 1024 * 1024, 1024 * 1024},
    {"eventRows", 100000, 100000},
    {"pendingObservationRows", 8192, 8192},
    {"contentStateBytes", 8 * 1024 * 1024, 8 * 1024 * 1024},
}};

}  // namespace quillix::testing
