// Anchor of the shared precompiled headers; holds no code.
