#include "app/frontend/semantic/semantic_model.h"

#include "platform/failure.h"

namespace quillix {

namespace {

class UnavailableModelLoader final : public SemanticModelLoader {
 public:
  std::unique_ptr<SemanticModelRunner> load(const std::filesystem::path&, int) override {
    fail(SemanticModelError::unavailable);
  }
};

}  // namespace

std::shared_ptr<SemanticModelLoader> platformSemanticModelLoader() { return std::make_shared<UnavailableModelLoader>(); }

bool platformRunsSemanticModels() { return false; }

}  // namespace quillix
