#include "app/frontend/semantic/mac_semantic_ranker.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "app/frontend/semantic/semantic_batch.h"
#include "app/frontend/semantic/semantic_vocabulary.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/failure.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"
#include "quillix/bridge.h"

namespace quillix {

namespace {

// Text that is not UTF-8 has no characters to score, so it never stops a
// request half way.
std::vector<std::string> charactersOf(const std::string& text) {
  if (!text::isValidUtf8(text)) return {};
  return text::graphemes(text);
}

std::vector<std::string> lastCharacters(const std::string& text, std::size_t count) {
  auto characters = charactersOf(text);
  if (characters.size() > count) characters.erase(characters.begin(), characters.end() - static_cast<std::ptrdiff_t>(count));
  return characters;
}

std::vector<std::string> firstCharacters(const std::string& text, std::size_t count) {
  auto characters = charactersOf(text);
  if (characters.size() > count) characters.resize(count);
  return characters;
}

}  // namespace

struct MacSemanticRanker::Core {
  struct Request {
    std::uint64_t generation = 0;
    std::vector<Item> items;
    std::vector<std::string> before;
    std::vector<std::string> after;
    Completion completion;
  };
  struct Scored {
    Scores scores;
    std::int64_t batches = 0;
  };

  Core(std::filesystem::path directory, std::shared_ptr<SemanticModelLoader> loader,
       dispatch::DispatchQueue& mainQueue)
      : directory(std::move(directory)), loader(std::move(loader)), mainQueue(mainQueue) {}

  std::uint64_t currentGeneration() {
    std::lock_guard guard(lock);
    return generation;
  }

  static void drain(const std::weak_ptr<Core>& weak);
  Scored score(const Request& request);
  // Whether a model is loaded, loading it unless a load failed before.
  bool load();
  void release() {
    model.reset();
    vocabulary.reset();
  }

  const std::filesystem::path directory;
  const std::shared_ptr<SemanticModelLoader> loader;
  dispatch::DispatchQueue& mainQueue;

  std::mutex lock;
  std::uint64_t generation = 0;
  std::optional<Request> pending;
  bool running = false;

  // Touched on the ranker's queue only.
  std::unique_ptr<SemanticModelRunner> model;
  std::optional<SemanticVocabulary> vocabulary;
  bool failed = false;
};

void MacSemanticRanker::Core::drain(const std::weak_ptr<Core>& weak) {
  const auto core = weak.lock();
  if (!core) return;
  for (;;) {
    Request request;
    {
      std::lock_guard guard(core->lock);
      if (!core->pending) {
        core->running = false;
        return;
      }
      request = std::move(*core->pending);
      core->pending.reset();
    }
    const auto started = std::chrono::steady_clock::now();
    auto scored = core->score(request);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
    const Metrics metrics{core->model != nullptr, scored.batches, elapsed.count(),
                          static_cast<double>(qx_process_memory_footprint()) / (1 << 20)};
    core->mainQueue.async([weak, generation = request.generation, completion = std::move(request.completion),
                           scores = std::move(scored.scores), metrics] {
      const auto alive = weak.lock();
      if (!alive || alive->currentGeneration() != generation) return;
      completion(scores, metrics);
    });
  }
}

MacSemanticRanker::Core::Scored MacSemanticRanker::Core::score(const Request& request) {
  Scored scored;
  if (currentGeneration() != request.generation || !load()) return scored;
  const auto before = vocabulary->tokens(request.before);
  const auto after = vocabulary->tokens(request.after);

  struct Kept {
    const Item* item;
    std::vector<std::int32_t> tokens;
  };
  std::vector<Kept> kept;
  for (const auto& item : request.items) {
    const auto characters = charactersOf(item.text);
    if (characters.size() < shortestItem || characters.size() > longestItem) continue;
    if (auto tokens = vocabulary->knownTokens(characters)) kept.push_back({&item, std::move(*tokens)});
  }

  for (std::size_t first = 0; first < kept.size(); first += SemanticModelInput::rows) {
    if (currentGeneration() != request.generation) break;
    const std::size_t count = std::min(SemanticModelInput::rows, kept.size() - first);
    std::vector<std::vector<std::int32_t>> candidates;
    for (std::size_t i = 0; i < count; ++i) candidates.push_back(kept[first + i].tokens);
    const auto batch = SemanticBatch::laidOut(candidates, before, after);
    SemanticModelOutputs outputs;
    try {
      outputs = model->predict(batch.input);
    } catch (const std::exception&) {
      break;
    }
    const auto found = outputs.find(SemanticModelRunner::logProbabilities);
    if (found == outputs.end() || found->second.size() != batch.input.inputIds.size()) continue;
    for (std::size_t row = 0; row < count; ++row) {
      if (const auto value = batch.score(found->second, row)) scored.scores[kept[first + row].item->id] = *value;
    }
    ++scored.batches;
  }
  return scored;
}

bool MacSemanticRanker::Core::load() {
  if (model) return true;
  if (failed) return false;
  try {
    const auto folder = directory / modelFolderName;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) fail(SemanticModelError::fileNotFound);
    vocabulary = SemanticVocabulary::read(directory / SemanticVocabulary::fileName);
    model = loader->load(folder, SemanticModelLoader::cpuAndNeuralEngine);
    if (!model) fail(SemanticModelError::unavailable);
    return true;
  } catch (const std::exception&) {
    failed = true;
    release();
    return false;
  }
}

std::shared_ptr<MacSemanticRanker> MacSemanticRanker::make(std::filesystem::path directory, Options options) {
  return std::shared_ptr<MacSemanticRanker>(new MacSemanticRanker(std::move(directory), std::move(options)));
}

MacSemanticRanker::MacSemanticRanker(std::filesystem::path directory, Options options)
    : ownQueue_(options.queue ? nullptr : std::make_unique<dispatch::SerialQueue>(dispatch::queueLabel(queueSuffix))),
      queue_(options.queue ? *options.queue : *ownQueue_),
      core_(std::make_shared<Core>(std::move(directory),
                                   options.loader ? std::move(options.loader) : platformSemanticModelLoader(),
                                   options.mainQueue ? *options.mainQueue : dispatch::MainQueue::shared())) {}

MacSemanticRanker::~MacSemanticRanker() {
  // Nothing started before this may still answer.
  std::lock_guard guard(core_->lock);
  ++core_->generation;
  core_->pending.reset();
}

const std::filesystem::path& MacSemanticRanker::directory() const { return core_->directory; }

void MacSemanticRanker::evaluate(const std::vector<Item>& items, const std::string& before, const std::string& after,
                                 Completion completion) {
  Core::Request request;
  request.items.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), maximumItems)));
  request.before = lastCharacters(before, contextCharacters);
  request.after = firstCharacters(after, contextCharacters);
  request.completion = std::move(completion);
  bool schedule = false;
  {
    std::lock_guard guard(core_->lock);
    request.generation = ++core_->generation;
    core_->pending = std::move(request);
    schedule = !core_->running;
    core_->running = true;
  }
  if (schedule) queue_.async([weak = std::weak_ptr<Core>(core_)] { Core::drain(weak); });
}

void MacSemanticRanker::cancel() {
  std::lock_guard guard(core_->lock);
  ++core_->generation;
  core_->pending.reset();
}

void MacSemanticRanker::releaseAfterIdle() {
  const auto generation = core_->currentGeneration();
  queue_.after(dispatch::seconds(idleSeconds), [weak = std::weak_ptr<Core>(core_), generation] {
    const auto core = weak.lock();
    if (core && core->currentGeneration() == generation) core->release();
  });
}

}  // namespace quillix
