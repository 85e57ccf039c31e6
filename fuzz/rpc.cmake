# The RPC request fuzz target and the program that writes its seed corpus.
# Meant for the fuzz build (clang, every target compiled for coverage and
# the sanitizers); the target links libFuzzer's main.
#   rpc-request-seeds fuzz/corpus/rpc-request   rewrites the seeds
#   rpc-request-fuzz fuzz/corpus/rpc-request    runs it
add_executable(rpc-request-fuzz ${CMAKE_CURRENT_LIST_DIR}/rpc-request-fuzz.cpp)
target_link_libraries(rpc-request-fuzz PRIVATE drovik-lib drovrpc)
target_link_options(rpc-request-fuzz PRIVATE -fsanitize=fuzzer)

add_executable(rpc-request-seeds ${CMAKE_CURRENT_LIST_DIR}/rpc-request-seeds.cpp)
target_link_libraries(rpc-request-seeds PRIVATE drovik-lib drovrpc)

foreach(target rpc-request-fuzz rpc-request-seeds)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_features(${target} PRIVATE cxx_std_20)
endforeach()
