# The plug-in boundary: reference counting, and the delivery-thread mark of the provider kit.
target_sources(orvo PRIVATE ${CMAKE_CURRENT_LIST_DIR}/add_reference.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/delivery_thread.cpp)
