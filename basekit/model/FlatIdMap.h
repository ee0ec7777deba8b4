// FlatIdMap: a hash map from int ids (or pointers, K) to small values in one
// contiguous slot array (open addressing, linear probing, deletion by backward
// shift), for the registry's lookups by id and the tree index. A node-based map
// scatters its nodes between the objects a merge allocates, so every lookup misses
// the cache twice and every insert allocates; here a lookup reads one slot. Not
// thread-safe: the owner's lock guards it (GuardedIdMap below adds a lock of its
// own for finders that do not take the owner's).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

template <class V, class K = int>
class FlatIdMap {
    static_assert(std::is_same_v<K, int> || std::is_pointer_v<K>);

public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    void clear() {
        m_slots.clear();
        m_size = 0;
    }

    void reserve(size_t n) {
        if (n * 2 > m_slots.size()) Rehash(n * 2);
    }

    const V* find(K key) const {
        if (m_slots.empty()) return nullptr;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Home(key, mask);; i = (i + 1) & mask) {
            const Slot& s = m_slots[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    V* find(K key) { return const_cast<V*>(static_cast<const FlatIdMap*>(this)->find(key)); }

    // Adds the pair unless the key is present; true when added.
    bool emplace(K key, V value) {
        if ((m_size + 1) * 2 > m_slots.size()) Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Home(key, mask);; i = (i + 1) & mask) {
            Slot& s = m_slots[i];
            if (s.used) {
                if (s.key == key) return false;
                continue;
            }
            s.used = true;
            s.key = key;
            s.value = std::move(value);
            ++m_size;
            return true;
        }
    }

    // Removes the key; true when it was present. The slots after it in its probe
    // run move back so every remaining key stays reachable without tombstones.
    bool erase(K key) {
        if (m_slots.empty()) return false;
        const size_t mask = m_slots.size() - 1;
        size_t i = Home(key, mask);
        for (;; i = (i + 1) & mask) {
            if (!m_slots[i].used) return false;
            if (m_slots[i].key == key) break;
        }
        for (size_t j = (i + 1) & mask; m_slots[j].used; j = (j + 1) & mask) {
            const size_t home = Home(m_slots[j].key, mask);
            // The entry at j may fill the hole at i when its home is not in (i, j].
            const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (between) continue;
            m_slots[i] = std::move(m_slots[j]);
            i = j;
        }
        m_slots[i] = Slot{};
        --m_size;
        return true;
    }

    template <class F>
    void ForEach(F&& f) const {
        for (const Slot& s : m_slots)
            if (s.used) f(s.key, s.value);
    }

private:
    struct Slot {
        K key{};
        bool used = false;
        V value{};
    };

    // Neighbouring ids stay in neighbouring slots within a run of 4096 (server ids
    // are mostly dense), while the runs themselves are spread by a multiplicative
    // hash so ids with a common stride do not pile onto a few slots.
    // Pointers are spread by the multiplicative hash of their address without the
    // low bits every allocation shares.
    static size_t Home(K key, size_t mask) {
        if constexpr (std::is_pointer_v<K>) {
            const uint64_t a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) >> 4;
            return static_cast<size_t>((a * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        } else {
            const uint32_t k = static_cast<uint32_t>(key);
            return static_cast<size_t>(k + (k >> 12) * 0x9E3779B1u) & mask;
        }
    }

    void Rehash(size_t capacity) {
        size_t n = 16;
        while (n < capacity) n *= 2;
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.resize(n);
        m_size = 0;
        for (Slot& s : old)
            if (s.used) emplace(s.key, std::move(s.value));
    }

    std::vector<Slot> m_slots;
    size_t m_size = 0;
};

// A lock for sections of a few instructions: one atomic exchange takes it and a
// plain store frees it, all inline (a recursive mutex costs two calls and two
// atomic instructions). A waiter spins on reads, then yields its time slice, so
// a holder that was preempted (a merge rehashing the table) is not starved.
class ShortLock {
public:
    void lock() noexcept {
        while (m_held.exchange(true, std::memory_order_acquire)) Wait();
    }
    void unlock() noexcept { m_held.store(false, std::memory_order_release); }

private:
    void Wait() noexcept {
        for (int spins = 0; m_held.load(std::memory_order_relaxed); ++spins) {
            if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else {
                std::this_thread::yield();
            }
        }
    }

    std::atomic<bool> m_held{false};
};

// A FlatIdMap that finders may read without the owner's lock. The owner changes
// it only while holding its own lock, and every change also takes this map's
// short lock; so the owner's own readers need only the owner's lock, and a finder
// needs only the short lock (Hold). The interface of FlatIdMap is kept for the
// owner's side.
template <class V, class K = int>
class GuardedIdMap {
public:
    // Owner side: reads under the owner's lock, changes under it as well.
    size_t size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }
    const V* find(K key) const { return m_map.find(key); }
    template <class F>
    void ForEach(F&& f) const {
        m_map.ForEach(std::forward<F>(f));
    }
    void clear() {
        std::lock_guard<ShortLock> guard(m_finders);
        m_map.clear();
    }
    void reserve(size_t n) {
        std::lock_guard<ShortLock> guard(m_finders);
        m_map.reserve(n);
    }
    bool emplace(K key, V value) {
        std::lock_guard<ShortLock> guard(m_finders);
        return m_map.emplace(key, std::move(value));
    }
    bool erase(K key) {
        std::lock_guard<ShortLock> guard(m_finders);
        return m_map.erase(key);
    }

    // Waits for a finder inside the short lock to leave. The owner calls it when a
    // change of its store begins, after turning new finders to its own lock, so what
    // the finders before did with their handles is ordered before the change.
    void WaitForFinders() const { std::lock_guard<ShortLock> guard(m_finders); }

    // Finder side, without the owner's lock: H made from the key's value (H() when
    // absent) while the map cannot change, so a counted handle takes its reference
    // before the owner can erase the entry and let the object go.
    template <class H>
    H Hold(K key) const {
        std::lock_guard<ShortLock> guard(m_finders);
        const V* found = m_map.find(key);
        return found == nullptr ? H() : H(*found);
    }

private:
    FlatIdMap<V, K> m_map;
    mutable ShortLock m_finders;
};
