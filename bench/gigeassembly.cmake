suite_add_bench(gigeassembly_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gigeassembly_bench.cpp LIBS gigefilter)
target_include_directories(gigeassembly_bench PRIVATE ${CMAKE_SOURCE_DIR}/libs/gige/tests)
