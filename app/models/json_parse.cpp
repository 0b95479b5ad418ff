#include "models/json_parse.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace json_parse {
namespace {

// Builds the value from the parser's events. The members of an open object (and
// the items of an open array) wait on two flat stacks and become the container
// only when it closes, with its exact size allocated once. Inserting members
// one by one into the ordered object instead would grow its vector step by step,
// and every step copies the keys (they are const), which made the parse three
// times slower than Qt's.
//
// The nesting is checked at every opening: a text deeper than maxDepth stops at
// the first level past the limit.
class DocumentBuilder {
public:
    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return put(Json(value)); }
    // The lexer clears its buffer before the next token: its text can be taken.
    bool string(Json::string_t &value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t &) { return fail(); }   // never from JSON text
    bool key(Json::string_t &value)
    {
        m_keys.push_back(std::move(value));
        return true;
    }

    bool start_object(std::size_t) { return open(); }
    bool start_array(std::size_t) { return open(); }

    bool end_array()
    {
        const Frame frame = close();
        Json array(Json::value_t::array);
        auto &items = *array.get_ptr<Json::array_t *>();
        items.reserve(m_values.size() - frame.values);
        std::move(m_values.begin() + std::ptrdiff_t(frame.values), m_values.end(), std::back_inserter(items));
        m_values.resize(frame.values);
        return put(std::move(array));
    }

    bool end_object()
    {
        const Frame frame = close();
        Json object(Json::value_t::object);
        auto &members = *object.get_ptr<Json::object_t *>();
        const std::size_t count = m_values.size() - frame.values;
        members.reserve(count);
        // A repeated key keeps its first place and takes the last value, as the
        // library's own object does. Few members are compared directly; many go
        // through an index, so that a huge object does not cost its square.
        constexpr std::size_t directLimit = 32;
        std::unordered_map<std::string_view, std::size_t> index;
        if (count > directLimit)
            index.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::string &key = m_keys[frame.keys + i];
            Json &value = m_values[frame.values + i];
            if (count > directLimit) {
                const auto found = index.find(key);
                if (found != index.end()) {
                    (members.begin() + std::ptrdiff_t(found->second))->second = std::move(value);
                    continue;
                }
                members.emplace_back(std::move(key), std::move(value));
                // The member's own key, which stays where it is: the vector was
                // sized for every member and does not move.
                index.emplace(members.back().first, members.size() - 1);
                continue;
            }
            const auto found = std::find_if(members.begin(), members.end(),
                                            [&key](const auto &member) { return member.first == key; });
            if (found != members.end())
                found->second = std::move(value);
            else
                members.emplace_back(std::move(key), std::move(value));
        }
        m_values.resize(frame.values);
        m_keys.resize(frame.keys);
        return put(std::move(object));
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &)
    {
        return fail();
    }

    bool failed() const { return m_failed; }
    Json take() { return std::move(m_root); }

private:
    struct Frame {
        std::size_t values;
        std::size_t keys;
    };

    bool open()
    {
        if (m_frames.size() >= maxDepth)
            return fail();
        m_frames.push_back({m_values.size(), m_keys.size()});
        return true;
    }
    Frame close()
    {
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        return frame;
    }
    bool put(Json &&value)
    {
        if (m_frames.empty())
            m_root = std::move(value);
        else
            m_values.push_back(std::move(value));
        return true;
    }
    bool fail()
    {
        m_failed = true;
        return false;
    }

    Json m_root;
    std::vector<Json> m_values;
    std::vector<std::string> m_keys;
    std::vector<Frame> m_frames;
    bool m_failed = false;
};

}

std::optional<Json> parse(std::string_view text)
{
    DocumentBuilder builder;
    const bool complete = Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                          nlohmann::detail::input_format_t::json, true, false);
    if (!complete || builder.failed()) return std::nullopt;
    return std::optional<Json>(builder.take());
}

std::optional<Json> parse(const QByteArray &bytes)
{
    return parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}
