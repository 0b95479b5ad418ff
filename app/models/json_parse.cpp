#include "models/json_parse.h"

#include <utility>

namespace json_parse {
namespace {

// The library's own DOM builder, with a depth check in front of every container:
// one pass, and a too-deep text stops at the first level past the limit.
class DepthLimitedSax {
public:
    explicit DepthLimitedSax(Json &root) : m_dom(root, false) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t &text) { return m_dom.number_float(value, text); }
    bool string(Json::string_t &value) { return m_dom.string(value); }
    bool binary(Json::binary_t &value) { return m_dom.binary(value); }
    bool key(Json::string_t &value) { return m_dom.key(value); }

    bool start_object(std::size_t length)
    {
        if (++m_depth > maxDepth) return tooDeep();
        return m_dom.start_object(length);
    }
    bool end_object()
    {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t length)
    {
        if (++m_depth > maxDepth) return tooDeep();
        return m_dom.start_array(length);
    }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string &token, const Exception &error)
    {
        m_failed = true;
        return m_dom.parse_error(position, token, error);
    }

    bool failed() const { return m_failed || m_dom.is_errored(); }

private:
    bool tooDeep()
    {
        m_failed = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    std::size_t m_depth = 0;
    bool m_failed = false;
};

}

std::optional<Json> parse(std::string_view text)
{
    Json root;
    DepthLimitedSax sax(root);
    const bool complete = Json::sax_parse(text.data(), text.data() + text.size(), &sax,
                                          nlohmann::detail::input_format_t::json, true, false);
    if (!complete || sax.failed()) return std::nullopt;
    return std::optional<Json>(std::move(root));
}

std::optional<Json> parse(const QByteArray &bytes)
{
    return parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}
