// Maps from integer keys to untyped pointers. Lookups go through a hash table; a walk with
// GetStartPosition/GetNextAssoc visits the keys in the order they were first added, so that results
// built from a walk are the same on every run.
//
// During a walk, removing any key is safe: removed keys are skipped, and removing the key just returned
// leaves the walk going on with the next one. If removals leave the position naming no remaining entry,
// GetNextAssoc throws CInvalidArgException. Keys added during a walk are visited if the walk has not yet
// ended. A reference from operator[] stays valid until its key is removed or the map emptied.
#pragma once

#include <cstddef>
#include <deque>
#include <unordered_map>

#include "platform/afx/Exceptions.h"
#include "platform/win/WinTypes.h"

template <class Key>
class MapToPtrBase {
  public:
    explicit MapToPtrBase(INT_PTR blockSize = 10) { static_cast<void>(blockSize); }

    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_index.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_index.empty() ? TRUE : FALSE; }

    BOOL Lookup(Key key, void*& value) const;
    void SetAt(Key key, void* value) { (*this)[key] = value; }
    // The value for `key`, added as null when the key is absent.
    void*& operator[](Key key);
    BOOL RemoveKey(Key key);
    void RemoveAll();
    void InitHashTable(UINT hashSize, BOOL allocNow = TRUE);

    POSITION GetStartPosition() const;
    void GetNextAssoc(POSITION& position, Key& key, void*& value) const;

  private:
    struct Entry {
        Key key;
        void* value;
        bool removed;
    };

    // A position is an index into m_entries, plus one so that the first entry is not null.
    static POSITION ToPosition(std::size_t index) { return reinterpret_cast<POSITION>(index + 1); }
    POSITION FirstLiveFrom(std::size_t index) const;

    // Insertion order, with removed entries left in place until the map is emptied: a deque, because
    // it never moves what it already holds, so references and positions survive later insertions.
    std::deque<Entry> m_entries;
    std::unordered_map<Key, std::size_t> m_index;
};

extern template class MapToPtrBase<WORD>;
extern template class MapToPtrBase<DWORD>;

// 16-bit keys, as the framework's class has.
class CMapWordToPtr : public MapToPtrBase<WORD> {
  public:
    explicit CMapWordToPtr(INT_PTR blockSize = 10) : MapToPtrBase(blockSize) {}
};

// The same with 32-bit keys, for callers whose keys do not fit 16 bits.
class CMapDWordToPtr : public MapToPtrBase<DWORD> {
  public:
    explicit CMapDWordToPtr(INT_PTR blockSize = 10) : MapToPtrBase(blockSize) {}
};

template <class Key>
BOOL MapToPtrBase<Key>::Lookup(Key key, void*& value) const {
    const auto found = m_index.find(key);
    if (found == m_index.end()) {
        return FALSE;
    }
    value = m_entries[found->second].value;
    return TRUE;
}

template <class Key>
void*& MapToPtrBase<Key>::operator[](Key key) {
    const auto [found, added] = m_index.try_emplace(key, m_entries.size());
    if (added) {
        m_entries.push_back(Entry{key, nullptr, false});
    }
    return m_entries[found->second].value;
}

template <class Key>
BOOL MapToPtrBase<Key>::RemoveKey(Key key) {
    const auto found = m_index.find(key);
    if (found == m_index.end()) {
        return FALSE;
    }
    m_entries[found->second].removed = true;
    m_index.erase(found);
    if (m_index.empty()) {
        m_entries.clear();
    }
    return TRUE;
}

template <class Key>
void MapToPtrBase<Key>::RemoveAll() {
    m_entries.clear();
    m_index.clear();
}

template <class Key>
void MapToPtrBase<Key>::InitHashTable(UINT hashSize, BOOL allocNow) {
    static_cast<void>(allocNow);
    m_index.reserve(hashSize);
}

template <class Key>
POSITION MapToPtrBase<Key>::GetStartPosition() const {
    return FirstLiveFrom(0);
}

template <class Key>
POSITION MapToPtrBase<Key>::FirstLiveFrom(std::size_t index) const {
    for (; index < m_entries.size(); ++index) {
        if (!m_entries[index].removed) {
            return ToPosition(index);
        }
    }
    return nullptr;
}

template <class Key>
void MapToPtrBase<Key>::GetNextAssoc(POSITION& position, Key& key, void*& value) const {
    if (position == nullptr) {
        AfxThrowInvalidArgException();
    }
    // The entry the position names may have been removed since: go on to the next one still there.
    const POSITION live = FirstLiveFrom(reinterpret_cast<std::size_t>(position) - 1);
    if (live == nullptr) {
        AfxThrowInvalidArgException();
    }
    const std::size_t index = reinterpret_cast<std::size_t>(live) - 1;
    key = m_entries[index].key;
    value = m_entries[index].value;
    position = FirstLiveFrom(index + 1);
}
