#pragma once
// The benches' clock (the performance counter) and the figures they take from their batches.
#include <windows.h>

#include <algorithm>
#include <vector>

inline double NowSeconds()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

inline double NowMs()
{
    return NowSeconds() * 1000.0;
}

inline double Best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// The middle figure: the one least moved by the rest of the machine.
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
