"""Interface compiler package: parser -> model -> emitters.

Each emitter is a module with emit(model, options) -> str that reads the parsed model only, so a new output
(for example the proxy/stub code of cross-apartment calls) is one more module next to header.py and typeinfo.py.
"""
