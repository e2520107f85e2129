// Parsing JSON texts of the host layer (case files, record-file JSON) into
// ordered_json in linear time. ordered_json's own parser searches an
// object's keys one by one for every key it adds, which is quadratic for an
// object with a key per block; this builder appends each key and checks for
// a repeated key with a hash index of the open object.
#ifndef BLOCKMAP_HOST_JSON_DOM_H_
#define BLOCKMAP_HOST_JSON_DOM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host::internal {

using OrderedJson = nlohmann::ordered_json;

// A SAX handler for nlohmann::json::sax_parse that builds an ordered_json.
class OrderedJsonBuilder {
 public:
  enum class RepeatedKeys {
    kRefuse,    // a key given twice in one JSON object stops the parse
    kLastWins,  // the last value is kept at the key's first place
  };

  explicit OrderedJsonBuilder(RepeatedKeys repeated) : repeated_(repeated) {}

  // Hands each finished item of the list under the top-level key `key` to
  // `handler` and drops it, so that a long list is never held whole.
  void StreamItems(std::string key, std::function<void(OrderedJson&&)> handler) {
    StreamItems(std::vector<std::string>{std::move(key)},
                [handler = std::move(handler)](std::size_t, OrderedJson&& item) {
                  handler(std::move(item));
                });
  }
  // As above for the lists under several top-level keys; the handler is
  // told which key (its place in `keys`) the item belongs to. The lists stay
  // in the root, empty.
  void StreamItems(std::vector<std::string> keys,
                   std::function<void(std::size_t key, OrderedJson&&)> handler) {
    item_keys_ = std::move(keys);
    item_handler_ = std::move(handler);
  }

  // Parses the text; false on a syntax error or a refused repeated key.
  bool Parse(const std::string& text) {
    return OrderedJson::sax_parse(text, this) && repeated_key_.empty();
  }

  OrderedJson& root() { return root_; }
  // After a failed Parse: the repeated key, or else the parser's error.
  const std::string& repeated_key() const { return repeated_key_; }
  bool syntax_error() const { return syntax_error_; }  // else a number out of range
  std::size_t error_byte() const { return error_byte_; }
  const std::string& error_what() const { return error_what_; }

  // ---- The SAX interface --------------------------------------------------------

  bool null() { return Value(OrderedJson(nullptr)); }
  bool boolean(bool v) { return Value(OrderedJson(v)); }
  bool number_integer(std::int64_t v) { return Value(OrderedJson(v)); }
  bool number_unsigned(std::uint64_t v) { return Value(OrderedJson(v)); }
  bool number_float(double v, const std::string& /*text*/) { return Value(OrderedJson(v)); }
  bool string(std::string& v) { return Value(OrderedJson(std::move(v))); }
  bool binary(OrderedJson::binary_t& v) { return Value(OrderedJson(std::move(v))); }

  bool start_object(std::size_t /*size*/) { return Open(nlohmann::json::value_t::object); }
  bool start_array(std::size_t /*size*/) { return Open(nlohmann::json::value_t::array); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(std::string& k) {
    Frame& top = stack_.back();
    auto& members = top.value->get_ref<OrderedJson::object_t&>();
    auto [it, added] = top.keys.emplace(k, members.size());
    if (!added) {
      if (repeated_ == RepeatedKeys::kRefuse) {
        repeated_key_ = k;
        return false;
      }
      element_ = &(members.begin() + static_cast<std::ptrdiff_t>(it->second))->second;
    } else {
      members.emplace_back(std::move(k), nullptr);
      element_ = &members.back().second;
    }
    if (stack_.size() == 1 && item_handler_) {
      items_next_ = kNoList;
      for (std::size_t i = 0; i < item_keys_.size(); ++i) {
        if (it->first == item_keys_[i]) items_next_ = i;
      }
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string& /*token*/,
                   const nlohmann::detail::exception& ex) {
    const auto* syntax = dynamic_cast<const nlohmann::detail::parse_error*>(&ex);
    syntax_error_ = syntax != nullptr;
    error_byte_ = syntax != nullptr ? syntax->byte : position;
    error_what_ = ex.what();
    return false;
  }

 private:
  static constexpr std::size_t kNoList = static_cast<std::size_t>(-1);

  struct Frame {
    OrderedJson* value;
    std::unordered_map<std::string, std::size_t> keys;  // an object's keys -> place
    std::size_t list = kNoList;                         // the streamed list's key
  };

  // Places a value where the parse stands: the root, the next item of the
  // open list, or the value of the last key.
  OrderedJson* Place(OrderedJson&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    OrderedJson* top = stack_.back().value;
    if (top->is_array()) {
      auto& items = top->get_ref<OrderedJson::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    *element_ = std::move(v);
    return element_;
  }

  bool Value(OrderedJson&& v) {
    Place(std::move(v));
    Finished();
    return true;
  }

  bool Open(nlohmann::json::value_t type) {
    const std::size_t list =
        stack_.size() == 1 && type == nlohmann::json::value_t::array ? items_next_ : kNoList;
    items_next_ = kNoList;
    stack_.push_back(Frame{Place(OrderedJson(type)), {}, list});
    return true;
  }

  bool Close() {
    stack_.pop_back();
    Finished();
    return true;
  }

  // A value is complete: an item of the streamed list goes to its handler.
  void Finished() {
    if (stack_.empty() || stack_.back().list == kNoList) return;
    auto& items = stack_.back().value->get_ref<OrderedJson::array_t&>();
    OrderedJson item = std::move(items.back());
    items.pop_back();
    item_handler_(stack_.back().list, std::move(item));
  }

  RepeatedKeys repeated_;
  OrderedJson root_;
  std::vector<Frame> stack_;
  OrderedJson* element_ = nullptr;  // the value of the last key
  std::vector<std::string> item_keys_;
  std::function<void(std::size_t, OrderedJson&&)> item_handler_;
  std::size_t items_next_ = kNoList;  // the top-level key just read, in `item_keys_`

  std::string repeated_key_;
  bool syntax_error_ = false;
  std::size_t error_byte_ = 0;
  std::string error_what_;
};

}  // namespace host::internal

#endif  // BLOCKMAP_HOST_JSON_DOM_H_
