// Makes the profile matrix's source clips once for a whole test run:
//   make_matrix_sources FOLDER
#include <cstdio>
#include <exception>
#include <filesystem>

#include "MatrixSources.h"
#include "support/TestEnv.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_matrix_sources FOLDER\n");
        return 2;
    }
    try {
        kx::test::LoadLibrariesOrDie();
        std::filesystem::create_directories(argv[1]);
        for (const auto& source : {kx::test::kFourThree, kx::test::kWide})
            kx::test::MakeMatrixSource(source, std::string(argv[1]) + "/" + source.name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_matrix_sources: %s\n", e.what());
        return 1;
    }
    return 0;
}
