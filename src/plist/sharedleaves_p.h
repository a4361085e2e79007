#pragma once

// Private to src/plist: the leaves PropertyListXmlReader makes once per read
// and shares (see propertylistxmlreader_p.h).
//
// Ownership: the table holds a reference to each object it keeps and its own
// copy of each longer text; it never looks at the data being read again.
// Thread: one table per read, used on that read's thread.

#include "plist/cfobject.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace PropertyListXml
{

// Short texts that recur (dictionary keys, image keys listed again in every
// album, "JPEG", small numbers) made into one object each. An open-addressing
// table with a multiplicative hash of the whole text, eight bytes at a step:
// only short texts come here, so hashing costs a few instructions. The table
// keeps its own copy of each text, so it never reads the data again.
class SharedLeaves
{
public:
    // The object made for (kind, text) before, or nullptr. On nullptr, put()
    // may follow for the same kind and text.
    CFObjectRef* find(char kind, std::string_view text)
    {
        m_hash = hashOf(kind, text);
        m_key = text.size() <= kInline ? inlineWord(text) : m_hash;
        if (m_slots.empty())
            m_slots.resize(kFirstSize);
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = static_cast<std::size_t>(m_hash) & mask;
        for (std::size_t probe = 0;; ++probe, at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (!slot.object) {
                m_free = probe < kLongestProbe ? &slot : nullptr;
                return nullptr;
            }
            // A short text is compared whole in its slot; a longer one by
            // hash, then with its copy.
            if (slot.key == m_key && slot.size == text.size() && slot.kind == kind
                && (text.size() <= kInline || std::memcmp(m_texts.data() + slot.offset, text.data(), text.size()) == 0))
                return &slot.object;
            if (probe >= kLongestProbe) {
                // A run this long means texts that hash alike: leave this
                // one unshared rather than search further every time.
                m_free = nullptr;
                return nullptr;
            }
        }
    }

    // Keeps object for the text the last find() missed.
    void put(char kind, std::string_view text, const CFObjectRef& object)
    {
        if (!m_free || m_count >= kMostShared)
            return;
        m_free->key = m_key;
        m_free->size = static_cast<std::uint16_t>(text.size());
        m_free->kind = kind;
        m_free->object = object;
        if (text.size() > kInline) {
            m_free->offset = static_cast<std::uint32_t>(m_texts.size());
            m_texts.append(text);
        }
        m_free = nullptr;
        if (++m_count * 2 > m_slots.size())
            grow();
    }

private:
    // key: a short text's bytes (zero-padded), or a longer one's hash.
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t offset = 0;
        std::uint16_t size = 0;
        char kind = 0;
        CFObjectRef object;
    };

    static constexpr std::size_t kInline = 8;
    static constexpr std::size_t kFirstSize = 1024;
    static constexpr std::size_t kLongestProbe = 32;
    static constexpr std::size_t kMostShared = 1 << 18;

    static std::uint64_t inlineWord(std::string_view text)
    {
        std::uint64_t word = 0;
        // An empty text may have no bytes at all (a null data pointer).
        if (!text.empty())
            std::memcpy(&word, text.data(), text.size());
        return word;
    }

    static std::uint64_t hashOf(char kind, std::string_view text)
    {
        constexpr std::uint64_t k = 0x9E3779B97F4A7C15ULL;
        std::uint64_t h = (static_cast<std::uint64_t>(text.size()) << 8 | static_cast<unsigned char>(kind)) * k;
        const char* p = text.data();
        std::size_t n = text.size();
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * k;
            h ^= h >> 32;
        }
        if (n > 0) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, n);
            h = (h ^ word) * k;
            h ^= h >> 32;
        }
        return h;
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (Slot& slot : old) {
            if (!slot.object)
                continue;
            const std::uint64_t hash =
                slot.size <= kInline ? hashOf(slot.kind, std::string_view(reinterpret_cast<const char*>(&slot.key), slot.size)) : slot.key;
            std::size_t at = static_cast<std::size_t>(hash) & mask;
            while (m_slots[at].object)
                at = (at + 1) & mask;
            m_slots[at] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;
    std::string m_texts;
    std::size_t m_count = 0;
    std::uint64_t m_hash = 0;
    std::uint64_t m_key = 0;
    Slot* m_free = nullptr;
};

} // namespace PropertyListXml
