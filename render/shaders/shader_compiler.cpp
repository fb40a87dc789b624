// Compiles one entry point of an HLSL file with d3dcompiler_47 and writes its
// bytecode as a C++ array, for the program to embed: the shaders are compiled when
// Tolvex is built, so the program needs no compiler where it runs.
//
//   shader_compiler <file.hlsl> <entry point> <profile> <array name> <output.h>
#include <windows.h>

#include <d3dcompiler.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: shader_compiler <file.hlsl> <entry point> <profile> <array name> <output.h>\n");
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "shader_compiler: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT result = D3DCompile(text.data(), text.size(), argv[1], nullptr, nullptr, argv[2], argv[3],
                                      D3DCOMPILE_OPTIMIZATION_LEVEL3 | D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &errors);
    if (errors) {
        std::fwrite(errors->GetBufferPointer(), 1, errors->GetBufferSize(), stderr);
        errors->Release();
    }
    if (FAILED(result) || !code) {
        std::fprintf(stderr, "shader_compiler: %s %s failed (0x%08lx)\n", argv[2], argv[3],
                     static_cast<unsigned long>(result));
        return 1;
    }
    std::ostringstream out;
    out << "// Compiled from " << argv[1] << ", " << argv[2] << " (" << argv[3] << "); do not edit.\n"
        << "#pragma once\n\ninline constexpr unsigned char " << argv[4] << "[] = {";
    const auto* bytes = static_cast<const unsigned char*>(code->GetBufferPointer());
    for (size_t i = 0; i < code->GetBufferSize(); ++i) out << (i % 16 ? " " : "\n    ") << int{bytes[i]} << ",";
    out << "\n};\n";
    code->Release();
    std::ofstream output(argv[5], std::ios::binary);
    output << out.str();
    return output ? 0 : 1;
}
