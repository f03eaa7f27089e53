#include "kit/clipboard/state/unreadable_file.h"

#include "platform/crypto/crypto_error.h"
#include "platform/encoding/encoding_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/link_aside.h"
#include "platform/json/json_error.h"
#include "platform/url/url_error.h"

namespace quillix::clipboardLiveFiles {
namespace {

void setAside(const std::filesystem::path& file) {
  std::filesystem::path damaged = file;
  damaged += ".damaged";
  // rename(2) replaces whatever lies at the target, a link included, without
  // following it.
  std::filesystem::rename(file, damaged);
}

}  // namespace

bool readOrSetAside(const std::filesystem::path& file, const std::function<void()>& read) {
  try {
    read();
    return true;
  } catch (const Failure<crypto::CryptoError>&) {
  } catch (const Failure<json::JsonError>&) {
  } catch (const Failure<encoding::EncodingError>&) {
  } catch (const Failure<UrlError>&) {
  } catch (const Failure<files::FileError>& failure) {
    // A link is never read through: the link itself is set aside.
    if (failure.error() != files::FileError::symbolicLink || !files::setAsideLink(file)) throw;
    return false;
  }
  setAside(file);
  return false;
}

}  // namespace quillix::clipboardLiveFiles
