# Security utilities: the digest engine and certificate signing.
target_sources(orvo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/md_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/md2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_cert_enveloper.cpp)
