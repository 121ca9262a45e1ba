# cmake -DROOT=<checkout> -P CheckLayerRule.cmake
# The engine knows nothing of the game, and the game reaches SDL, OpenGL, OpenAL, Bullet and Detour only
# through the engine. The backends are private to their modules, so their usual include paths do not
# compile in game code; this catches the forms that would (<SDL2/SDL.h>, <bullet/...>) and the engine's
# own backend-facing headers.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is required")
endif()
set(backend "^#[ \t]*include[ \t]*[<\"](SDL|SDL2/|bt[A-Z]|Bullet|LinearMath/|bullet/|Detour|Recast|recastnavigation/|AL/|GL/|EGL/|GLES|engine/render/gl/|engine/nav/NavDetour\\.h|engine/physics/BulletUtil\\.h)")
set(bad "")
file(GLOB_RECURSE gameFiles ${ROOT}/game/*.h ${ROOT}/game/*.cpp)
foreach(f ${gameFiles})
  file(STRINGS ${f} lines REGEX "${backend}")
  foreach(line ${lines})
    file(RELATIVE_PATH rel ${ROOT} ${f})
    string(APPEND bad "  ${rel}: ${line} (game code reaches backends only through engine/)\n")
  endforeach()
endforeach()
file(GLOB_RECURSE engineFiles ${ROOT}/engine/*.h ${ROOT}/engine/*.cpp)
foreach(f ${engineFiles})
  file(STRINGS ${f} lines REGEX "^#[ \t]*include[ \t]*\"game/")
  foreach(line ${lines})
    file(RELATIVE_PATH rel ${ROOT} ${f})
    string(APPEND bad "  ${rel}: ${line} (engine/ never includes game/)\n")
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "Includes against the layer rule:\n${bad}")
endif()
