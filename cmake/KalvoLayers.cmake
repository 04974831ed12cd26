# Each folder of src/ is one static library, a layer that links only to the
# layers below it. The order, lowest first; scripts/check-layers.sh holds
# the same list and fails on an include that reaches upwards.
set(KALVO_LAYERS base platform engine hosting audio composition song mastering core ui app)

# kalvo_add_layer(<name> [RENDERS_AUDIO] [DEPENDS <layer>...] [LIBRARIES <target>...])
# Builds every source of the calling folder (recursively) into kalvo_<name>.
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
  endforeach()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target kalvo_${name})
  list(TRANSFORM ARG_DEPENDS PREPEND kalvo_ OUTPUT_VARIABLE depTargets)
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(compiled)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${depTargets} ${ARG_LIBRARIES} PRIVATE kalvo_warnings)
    if(ARG_RENDERS_AUDIO)
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>)
    endif()
  else()
    # Headers only, so far.
    add_library(${target} INTERFACE ${sources})
    target_link_libraries(${target} INTERFACE ${depTargets} ${ARG_LIBRARIES})
  endif()
endfunction()
