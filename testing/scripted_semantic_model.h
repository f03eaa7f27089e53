#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/frontend/semantic/semantic_model.h"
#include "platform/failure.h"

namespace quillix::testing {

// The n-th character of the generated vocabulary: CJK ideographs from
// U+4E00 on, one per token after the first 103 tokens.
inline std::string vocabularyCharacter(std::size_t n) {
  const char32_t scalar = 0x4E00 + static_cast<char32_t>(n);
  std::string out;
  out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
  out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  return out;
}

// The id the generated vocabulary gives `vocabularyCharacter(n)`.
inline std::int32_t vocabularyId(std::size_t n) { return static_cast<std::int32_t>(103 + n); }

// The lines of a vocabulary of the model's shape: [PAD], unused tokens,
// [UNK] at 100, [CLS] at 101, [SEP] at 102, then single characters.
inline std::vector<std::string> vocabularyLines(std::size_t count = 21128) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    if (i == 0) lines.push_back("[PAD]");
    else if (i < 100) lines.push_back("[unused" + std::to_string(i) + "]");
    else if (i == 100) lines.push_back("[UNK]");
    else if (i == 101) lines.push_back("[CLS]");
    else if (i == 102) lines.push_back("[SEP]");
    else lines.push_back(vocabularyCharacter(i - 103));
  }
  return lines;
}

inline void writeVocabulary(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << '\n';
}

// A model whose every evaluation is recorded and answered by the test's
// script; by default each position's log probability is -(position + 1) / 10
// plus -row, so a score tells where its candidate stood.
class ScriptedSemanticModel {
 public:
  using Script = std::function<SemanticModelOutputs(const SemanticModelInput&, std::size_t evaluation)>;

  static SemanticModelOutputs positional(const SemanticModelInput&) {
    std::vector<double> values(SemanticModelInput::rows * SemanticModelInput::width);
    for (std::size_t row = 0; row < SemanticModelInput::rows; ++row) {
      for (std::size_t position = 0; position < SemanticModelInput::width; ++position) {
        values[row * SemanticModelInput::width + position] =
            -static_cast<double>(row) - static_cast<double>(position + 1) / 10;
      }
    }
    return {{"token_log_probs", std::move(values)}};
  }

  std::shared_ptr<SemanticModelLoader> loader() { return std::make_shared<Loader>(this); }

  void setScript(Script script) {
    std::lock_guard guard(lock_);
    script_ = std::move(script);
  }
  void failLoads() {
    std::lock_guard guard(lock_);
    failLoads_ = true;
  }
  int loads() const {
    std::lock_guard guard(lock_);
    return loads_;
  }
  std::vector<SemanticModelInput> inputs() const {
    std::lock_guard guard(lock_);
    return inputs_;
  }
  std::vector<int> computeUnits() const {
    std::lock_guard guard(lock_);
    return computeUnits_;
  }

 private:
  class Runner final : public SemanticModelRunner {
   public:
    explicit Runner(ScriptedSemanticModel* model) : model_(model) {}
    SemanticModelOutputs predict(const SemanticModelInput& input) override {
      Script script;
      std::size_t evaluation = 0;
      {
        std::lock_guard guard(model_->lock_);
        evaluation = model_->inputs_.size();
        model_->inputs_.push_back(input);
        script = model_->script_;
      }
      return script ? script(input, evaluation) : positional(input);
    }

   private:
    ScriptedSemanticModel* model_;
  };
  class Loader final : public SemanticModelLoader {
   public:
    explicit Loader(ScriptedSemanticModel* model) : model_(model) {}
    std::unique_ptr<SemanticModelRunner> load(const std::filesystem::path& folder, int computeUnits) override {
      std::lock_guard guard(model_->lock_);
      ++model_->loads_;
      model_->computeUnits_.push_back(computeUnits);
      if (model_->failLoads_ || !std::filesystem::is_directory(folder)) fail(SemanticModelError::fileNotFound);
      return std::make_unique<Runner>(model_);
    }

   private:
    ScriptedSemanticModel* model_;
  };

  mutable std::mutex lock_;
  Script script_;
  bool failLoads_ = false;
  int loads_ = 0;
  std::vector<SemanticModelInput> inputs_;
  std::vector<int> computeUnits_;
};

}  // namespace quillix::testing
