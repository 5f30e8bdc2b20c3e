# The warnings of every build (Linux and Windows); NORVEX_WERROR=ON (CI)
# turns them into errors. Qt and the other libraries come in as system
# headers, so only our own code is checked.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wshadow -Wformat=2
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
  if(NORVEX_WERROR)
    add_compile_options(-Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC's flow analysis reports these inside the standard library's own
      # inlined code (std::optional, std::string) depending on optimisation
      # and sanitizers; they stay warnings.
      add_compile_options(-Wno-error=maybe-uninitialized -Wno-error=array-bounds -Wno-error=stringop-overflow
        -Wno-error=restrict)
    endif()
  endif()
endif()
