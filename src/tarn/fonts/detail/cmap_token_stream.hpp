#pragma once
// The tokens of a CMap text handed out one at a time, cut by `cmap_tokens`
// from windows of the text. A whole-text token list costs sixteen bytes of
// views per token, and a hostile text of one-byte tokens would make that
// sixteen times its own size; windows keep the list to one window's worth.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "tarn/fonts/cmap.hpp"

namespace tarn::detail {

/// Yields exactly the tokens `cmap_tokens(text)` gives, in order. Two
/// properties of that tokenizer make windows safe: a token that ends before
/// the end of the text it was cut from ends there in any longer text too
/// (every token stops at a byte it has seen), and cutting again from the end
/// of a token continues the same sequence (the tokenizer is between tokens
/// there). So each window keeps the tokens ending inside it and the next
/// window starts where the last kept token ends. A window that keeps none (a
/// token or comment longer than the window) is doubled, so a long token
/// costs its length a few times over, never its length times the windows.
class CmapTokenStream {
public:
    static constexpr std::size_t kDefaultWindow = 64 * 1024;

    /// `window` is the starting window size in bytes (at least 1).
    explicit CmapTokenStream(std::string_view text, std::size_t window = kDefaultWindow)
        : text_(text), window_(std::max<std::size_t>(window, 1)) {}

    std::optional<std::string_view> next() {
        while (index_ == tokens_.size()) {
            if (!refill()) return std::nullopt;
        }
        return tokens_[index_++];
    }

private:
    bool refill() {
        tokens_.clear();
        index_ = 0;
        if (position_ >= text_.size()) return false;
        std::size_t window = window_;
        for (;;) {
            const std::size_t remaining = text_.size() - position_;
            const std::size_t length = std::min(window, remaining);
            tokens_ = cmap_tokens(text_.substr(position_, length));
            const std::size_t window_end = position_ + length;
            if (length == remaining) {
                position_ = window_end;
                return true;
            }
            // Only the last token can reach the window's end, and only then
            // may it continue beyond it.
            if (!tokens_.empty() && end_of(tokens_.back()) == window_end) tokens_.pop_back();
            if (!tokens_.empty()) {
                position_ = end_of(tokens_.back());
                return true;
            }
            window = window > remaining / 2 ? remaining : window * 2;
        }
    }

    std::size_t end_of(std::string_view token) const {
        return static_cast<std::size_t>(token.data() - text_.data()) + token.size();
    }

    std::string_view text_;
    std::size_t window_;
    std::size_t position_ = 0;
    std::vector<std::string_view> tokens_;
    std::size_t index_ = 0;
};

}  // namespace tarn::detail
