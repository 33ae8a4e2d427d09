# The message model: fields, field groups, group lists, messages and their rendering.
target_sources(orvo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/number_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/field_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/field.cpp
  ${CMAKE_CURRENT_LIST_DIR}/field_group.cpp
  ${CMAKE_CURRENT_LIST_DIR}/field_group_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rendering.cpp)
