// DynArray<T>: the engine's growable array of plain elements.
//
// Construction rules:
// - T must be trivially copyable: elements are moved as raw bytes and are never
//   constructed or destroyed one by one; new elements are left uninitialised.
// - Growth: when a size beyond the capacity is needed, the capacity becomes
//   (int)(needed * 1.5). The capacity shrinks only through SetCapacity.
// - Every index is checked: an index outside 0 <= i < count is reported as an
//   assertion and then touches no element (reads and writes go to a scratch
//   element instead).
// - Negative or overflowing sizes, and allocation failures, are refused with a
//   report and leave the array as it was.
// - Not copyable (it owns its storage); movable.
#pragma once

#include "VX3D_Util.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

template <class T> class DynArray
{
    static_assert(std::is_trivially_copyable_v<T>, "DynArray holds plain elements only");

public:
    DynArray() : m_data(nullptr), m_capacity(0), m_count(0) {}

    explicit DynArray(int n) : m_data(nullptr), m_capacity(0), m_count(0)
    {
        if (n < 0)
        {
            VX3D_Error("DynArray: refused negative capacity %d", n);
            return;
        }
        if (n > 0)
        {
            m_data = Allocate(n);
            if (m_data != nullptr)
            {
                m_capacity = n;
            }
        }
    }

    ~DynArray()
    {
        m_count = 0;
        ::operator delete(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }

    DynArray(const DynArray&) = delete;
    DynArray& operator=(const DynArray&) = delete;

    DynArray(DynArray&& other) noexcept
        : m_data(other.m_data), m_capacity(other.m_capacity), m_count(other.m_count)
    {
        other.m_data = nullptr;
        other.m_capacity = 0;
        other.m_count = 0;
    }

    DynArray& operator=(DynArray&& other) noexcept
    {
        if (this != &other)
        {
            ::operator delete(m_data);
            m_data = other.m_data;
            m_capacity = other.m_capacity;
            m_count = other.m_count;
            other.m_data = nullptr;
            other.m_capacity = 0;
            other.m_count = 0;
        }
        return *this;
    }

    // Read form.
    const T& operator[](int i) const
    {
        VX3D_ASSERT_AT(i >= 0 && i < m_count, "Utilities/DynArray.h", 83);
        if (i < 0 || i >= m_count)
        {
            return Scratch();
        }
        return m_data[i];
    }

    // Write form.
    T& operator[](int i)
    {
        VX3D_ASSERT_AT(i >= 0 && i < m_count, "Utilities/DynArray.h", 90);
        if (i < 0 || i >= m_count)
        {
            return Scratch();
        }
        return m_data[i];
    }

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    // Count 0, storage kept (the per-frame clear).
    void Clear() { m_count = 0; }

    // Count = n, growing to (int)(n * 1.5) when n exceeds the capacity. New
    // elements are not initialised. Returns false when refused.
    bool SetSize(int n)
    {
        if (n < 0)
        {
            VX3D_Error("DynArray: refused negative size %d", n);
            return false;
        }
        if (n > m_capacity && !SetCapacity(GrownCapacity(n)))
        {
            return false;
        }
        m_count = n;
        return true;
    }

    // Reallocates to exactly n elements; a count above n is reported and cut to
    // n. n = 0 frees the storage; a negative n is refused.
    bool SetCapacity(int n)
    {
        if (n < 0)
        {
            VX3D_Error("DynArray: refused negative capacity %d", n);
            return false;
        }
        VX3D_ASSERT_AT(m_count <= n, "Utilities/DynArray.h", 172);
        if (n == 0)
        {
            ::operator delete(m_data);
            m_data = nullptr;
            m_capacity = 0;
            m_count = 0;
            return true;
        }
        T* storage = Allocate(n);
        if (storage == nullptr)
        {
            return false;
        }
        int keep = m_count < n ? m_count : n;
        if (keep > 0)
        {
            std::memcpy(static_cast<void*>(storage), static_cast<const void*>(m_data),
                        static_cast<size_t>(keep) * sizeof(T));
        }
        ::operator delete(m_data);
        m_data = storage;
        m_capacity = n;
        m_count = keep;
        return true;
    }

    // Appends k uninitialised elements and returns the index of the first (the
    // old count). A refused request appends nothing and still returns the old
    // count, so indexing the result is caught by the index check.
    int AddN(int k)
    {
        int first = m_count;
        if (k < 0 || k > INT_MAX - m_count)
        {
            VX3D_Error("DynArray: refused to add %d elements to %d", k, m_count);
            return first;
        }
        SetSize(m_count + k);
        return first;
    }

    // Appends a copy of v; v may be one of this array's own elements.
    void Add(const T& v)
    {
        if (m_count < m_capacity)
        {
            m_data[m_count++] = v;
            return;
        }
        T copy = v; // v may live in the storage that growing frees
        if (AddN(1) < m_count)
        {
            m_data[m_count - 1] = copy;
        }
    }

    // Copies the last element over element i and drops the last; order is not kept.
    void RemoveFast(int i)
    {
        VX3D_ASSERT_AT(i >= 0 && i < m_count, "Utilities/DynArray.h", 132);
        if (i < 0 || i >= m_count)
        {
            return;
        }
        if (i != m_count - 1)
        {
            m_data[i] = m_data[m_count - 1];
        }
        --m_count;
    }

private:
    static int GrownCapacity(int needed)
    {
        double grown = static_cast<double>(needed) * 1.5;
        if (grown > static_cast<double>(INT_MAX))
        {
            return needed;
        }
        return static_cast<int>(grown);
    }

    static T* Allocate(int n)
    {
        if (static_cast<unsigned long long>(n) > static_cast<unsigned long long>(SIZE_MAX / sizeof(T)))
        {
            VX3D_Error("DynArray: refused capacity %d", n);
            return nullptr;
        }
        void* storage = ::operator new(static_cast<size_t>(n) * sizeof(T), std::nothrow);
        if (storage == nullptr)
        {
            VX3D_Error("DynArray: out of memory for %d elements", n);
        }
        return static_cast<T*>(storage);
    }

    // Target of an out-of-range access after its report.
    static T& Scratch()
    {
        static T scratch{};
        return scratch;
    }

    T* m_data;      // capacity elements, or null
    int m_capacity; // elements the storage holds
    int m_count;    // elements in use, 0 <= count <= capacity
};
