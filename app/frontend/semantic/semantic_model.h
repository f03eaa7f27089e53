#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillix {

enum class SemanticModelError {
  fileNotFound,
  corruptFile,
  // This platform has no runtime for the model.
  unavailable,
  evaluationFailed,
};

// The masked language model the re-ranker scores with, behind our own
// interface: four rows of 48 token ids and their attention mask in, named
// multi-arrays out.
struct SemanticModelInput {
  static constexpr std::size_t rows = 4;
  static constexpr std::size_t width = 48;
  using Array = std::array<std::int32_t, rows * width>;

  // Row-major, [row, position].
  Array inputIds{};
  Array attentionMask{};
};

// Each output by name, its numbers in row-major order.
using SemanticModelOutputs = std::map<std::string, std::vector<double>, std::less<>>;

class SemanticModelRunner {
 public:
  static constexpr std::string_view logProbabilities = "token_log_probs";

  virtual ~SemanticModelRunner() = default;
  // Throws (Failure<SemanticModelError>(evaluationFailed) or any other
  // exception) when the evaluation fails.
  virtual SemanticModelOutputs predict(const SemanticModelInput& input) = 0;
};

class SemanticModelLoader {
 public:
  // The model may run on the processor and the neural engine.
  static constexpr int cpuAndNeuralEngine = 3;

  virtual ~SemanticModelLoader() = default;
  // Opens the compiled model folder; throws when it cannot.
  virtual std::unique_ptr<SemanticModelRunner> load(const std::filesystem::path& modelFolder, int computeUnits) = 0;
};

// The loader of this platform: there is no model runtime here, so every
// load fails with `unavailable`.
std::shared_ptr<SemanticModelLoader> platformSemanticModelLoader();
// Whether the loader of this platform can run a model at all.
bool platformRunsSemanticModels();

}  // namespace quillix
