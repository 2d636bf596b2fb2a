// The library's heap: blocks from the C runtime's allocator that report a
// failure as a null pointer or a false result, never as an exception.
//
// The library is built without exceptions. A throw that the library meant to
// catch would need the unwinder of the runtime the DLL was linked with, and a
// host that has the shared MinGW runtime (libgcc_s_dw2-1.dll) loaded takes
// the DLL's unwind tables over at load: the throw would end the host. So
// nothing here, nor the standard containers' throwing allocation, is used.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace tarvek::heap {

// A block of count values of T, owned; empty when the allocation failed.
// For plain values only: they are moved by copying their bytes.
template <class T>
class Array {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    Array() noexcept = default;
    // Uninitialised storage for count values (zeroed when `zeroed`).
    explicit Array(std::size_t count, bool zeroed = false) noexcept {
        if (count == 0 || count > max_count()) return;
        data_ = static_cast<T*>(zeroed ? std::calloc(count, sizeof(T)) : std::malloc(count * sizeof(T)));
        if (data_ != nullptr) size_ = count;
    }
    Array(Array&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    ~Array() { std::free(data_); }

    explicit operator bool() const noexcept { return data_ != nullptr; }
    T* get() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    T* begin() const noexcept { return data_; }
    T* end() const noexcept { return data_ + size_; }
    T& operator[](std::size_t index) const noexcept { return data_[index]; }

    static constexpr std::size_t max_count() noexcept { return ~std::size_t{0} / sizeof(T); }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

// A block of the C runtime's heap and its size in bytes, handed on whole.
struct Block {
    void* data = nullptr;
    std::size_t bytes = 0;
};

// A growable sequence of plain values; a failed growth leaves it as it was
// and answers false.
template <class T>
class Vector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    Vector() noexcept = default;
    Vector(Vector&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    Vector& operator=(Vector&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;
    ~Vector() { std::free(data_); }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // The bytes of its storage.
    std::size_t bytes() const noexcept { return capacity_ * sizeof(T); }
    T* begin() const noexcept { return data_; }
    T* end() const noexcept { return data_ + size_; }
    T& operator[](std::size_t index) const noexcept { return data_[index]; }

    bool push_back(const T& value) noexcept {
        T* const slot = append();
        if (slot == nullptr) return false;
        *slot = value;
        return true;
    }

    // Room for one more value at the end, left as it is, for the caller to
    // fill; null when the sequence cannot grow.
    T* append() noexcept {
        if (size_ == capacity_ && !reserve(capacity_ == 0 ? 8 : capacity_ * 2)) return nullptr;
        return data_ + size_++;
    }

    // Room for `count` more values at the end, left as they are, for the
    // caller to fill; null when the sequence cannot grow. The storage at
    // least doubles when it grows, so appends in a row cost linear time.
    T* append(std::size_t count) noexcept {
        if (count > Array<T>::max_count() - size_) return nullptr;
        if (size_ + count > capacity_) {
            const std::size_t doubled = capacity_ > Array<T>::max_count() / 2 ? Array<T>::max_count() : capacity_ * 2;
            const std::size_t wanted = size_ + count > doubled ? size_ + count : doubled;
            // Short of memory for the doubled storage, the room asked for may
            // still be had.
            if (!reserve(wanted < 8 ? 8 : wanted) && !reserve(size_ + count)) return nullptr;
        }
        T* const slots = data_ + size_;
        size_ += count;
        return slots;
    }

    // Keeps the first `size` values (no more than it holds) and its storage.
    void cut_back(std::size_t size) noexcept {
        if (size < size_) size_ = size;
    }

    // Removes the value at index; the last one takes its place.
    void swap_remove(std::size_t index) noexcept {
        data_[index] = data_[size_ - 1];
        --size_;
    }

    // Empties the sequence and gives its storage back.
    void release() noexcept {
        std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    // Takes a block of the heap as its storage, as room for the values
    // that fit in it; a sequence with storage of its own frees the block.
    void adopt(Block block) noexcept {
        if (data_ != nullptr || block.bytes < sizeof(T)) {
            std::free(block.data);
            return;
        }
        data_ = static_cast<T*>(block.data);
        capacity_ = block.bytes / sizeof(T);
    }

    // Gives its storage up, values and all, and is left empty.
    Block surrender() noexcept {
        const Block storage{data_, capacity_ * sizeof(T)};
        data_ = nullptr;
        size_ = capacity_ = 0;
        return storage;
    }

    bool reserve(std::size_t capacity) noexcept {
        if (capacity <= capacity_) return true;
        if (capacity > Array<T>::max_count()) return false;
        void* grown = std::realloc(data_, capacity * sizeof(T));
        if (grown == nullptr) return false;
        data_ = static_cast<T*>(grown);
        capacity_ = capacity;
        return true;
    }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// For classes whose objects live on the heap: `new (std::nothrow) T` takes
// its memory from the C runtime and answers null when there is none; plain
// `new T`, which would throw, does not compile.
struct NothrowAllocated {
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        return std::malloc(size);
    }
    static void operator delete(void* object) noexcept { std::free(object); }
    static void operator delete(void* object, const std::nothrow_t&) noexcept { std::free(object); }
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;
};

}  // namespace tarvek::heap
