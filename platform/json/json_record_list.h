#pragma once

#include <cstddef>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/json_read.h"

namespace quillix::json {

// The records of a list, read element by element as they come: each with
// `Record::fromJson`. The first element that fails is the list's failure,
// as a reader of the whole list meets it; past `most` records the elements
// are still read for their failures but not kept, so a long list costs no
// more than `most` records.
template <typename Record>
class RecordList {
 public:
  explicit RecordList(std::size_t most = std::numeric_limits<std::size_t>::max()) : most_(most) {}

  // Reads one element; false once one has failed, as nothing after it counts.
  bool add(const Value& element) {
    try {
      Record record = Record::fromJson(element);
      if (records_.size() < most_) {
        records_.push_back(std::move(record));
      } else {
        beyondMost_ = true;
      }
      return true;
    } catch (...) {
      failure_ = std::current_exception();
      return false;
    }
  }

  // Whether more than `most` elements came.
  bool beyondMost() const { return beyondMost_; }

  // The records read into the list that stands, emptied, at `place` in a
  // partial tree: `asArray`'s failure when the member held no list, else the
  // first element's failure.
  std::vector<Record> take(const Value& place) && {
    asArray(place);
    if (failure_) std::rethrow_exception(failure_);
    return std::move(records_);
  }

  // The records of a list in a whole tree.
  static std::vector<Record> read(const Value& list) {
    RecordList records;
    for (const Value& element : asArray(list)) {
      if (!records.add(element)) break;
    }
    return std::move(records).take(list);
  }

 private:
  std::size_t most_;
  std::vector<Record> records_;
  bool beyondMost_ = false;
  std::exception_ptr failure_;
};

}  // namespace quillix::json
