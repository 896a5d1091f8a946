suite_add_bench(gigememory_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gigememory_bench.cpp LIBS pellago_static)
target_include_directories(gigememory_bench PRIVATE ${CMAKE_SOURCE_DIR}/libs/gige/tests)
