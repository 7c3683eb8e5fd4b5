#pragma once
// Runs the registered benchmarks with the command line, less one numeric
// option of the program's own ("--name N"), whose value it answers.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

inline int runBenchmarksTakingOption(int argc, char** argv, const char* option, int value)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0 && i + 1 < argc)
            value = std::atoi(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return value;
}
