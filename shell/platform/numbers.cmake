# The runtime's number conversions, in plain C++ (no Qt): a library of its own
# so that the store's tests and the screens can both use it. Included from the
# top-level CMakeLists.txt.
add_library(vantorel_numbers STATIC ${CMAKE_CURRENT_LIST_DIR}/runtime_numbers.cpp)
target_include_directories(vantorel_numbers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
