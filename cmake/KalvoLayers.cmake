# Each folder of src/ is one static library, a layer that links only to the
# layers below it. The order, lowest first; scripts/check-layers.sh holds
# the same list and fails on an include that reaches upwards.
set(KALVO_LAYERS base platform engine hosting audio composition song mastering core ui app)

# Every layer exports an include root of its own: ${KALVO_INCLUDE_ROOT}/<layer>
# holds a single entry, <layer>, a link to the layer's folder. "core/X.h" thus
# resolves only for targets that link kalvo_core.
set(KALVO_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# kalvo_include_root(<name> <folder>): makes ${KALVO_INCLUDE_ROOT}/<name>/<name>
# a link to <folder>.
function(kalvo_include_root name folder)
  file(MAKE_DIRECTORY ${KALVO_INCLUDE_ROOT}/${name})
  file(CREATE_LINK ${folder} ${KALVO_INCLUDE_ROOT}/${name}/${name} SYMBOLIC)
endfunction()

# kalvo_add_layer(<name> [RENDERS_AUDIO] [DEPENDS <layer>...] [LIBRARIES <target>...])
# Builds every source of the calling folder (recursively) into kalvo_<name>.
# DEPENDS names every layer the layer sees, the layers its own dependencies see
# included: a layer's headers are compiled into the layers above it, so their
# includes must resolve there too.
# RENDERS_AUDIO: the layer's sample loops are vectorised. At -O2 GCC leaves a
# loop of unknown length scalar; its cost model of -O3 vectorises it, with the
# same results (floating-point sums are never reordered without -ffast-math).
function(kalvo_add_layer name)
  cmake_parse_arguments(ARG "RENDERS_AUDIO" "" "DEPENDS;LIBRARIES" ${ARGN})
  list(FIND KALVO_LAYERS ${name} rank)
  if(rank LESS 0)
    message(FATAL_ERROR "Unknown layer '${name}'")
  endif()
  foreach(dep ${ARG_DEPENDS})
    list(FIND KALVO_LAYERS ${dep} depRank)
    if(depRank LESS 0 OR NOT depRank LESS rank)
      message(FATAL_ERROR "Layer '${name}' may not depend on '${dep}'")
    endif()
    get_property(depDepends GLOBAL PROPERTY KALVO_LAYER_DEPENDS_${dep})
    foreach(indirect ${depDepends})
      if(NOT indirect IN_LIST ARG_DEPENDS)
        message(FATAL_ERROR "Layer '${name}' depends on '${dep}', which depends on '${indirect}': "
                            "name '${indirect}' in the DEPENDS of '${name}' too")
      endif()
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY KALVO_LAYER_DEPENDS_${name} ${ARG_DEPENDS})

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target kalvo_${name})
  list(TRANSFORM ARG_DEPENDS PREPEND kalvo_ OUTPUT_VARIABLE depTargets)
  kalvo_include_root(${name} ${CMAKE_CURRENT_SOURCE_DIR})
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(compiled)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${KALVO_INCLUDE_ROOT}/${name})
    target_link_libraries(${target} PUBLIC ${depTargets} ${ARG_LIBRARIES} PRIVATE kalvo_warnings)
    kalvo_precompile_headers(${target} CODE)
    if(ARG_RENDERS_AUDIO)
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>)
    endif()
  else()
    # Headers only, so far.
    add_library(${target} INTERFACE ${sources})
    target_include_directories(${target} INTERFACE ${KALVO_INCLUDE_ROOT}/${name})
    target_link_libraries(${target} INTERFACE ${depTargets} ${ARG_LIBRARIES})
  endif()
endfunction()
