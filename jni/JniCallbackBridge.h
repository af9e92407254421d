// The bridge between the seal's C callbacks and the static Java methods of the class that
// registered them. Per seal handle it keeps the Java runtime and (as a global reference) the
// class of the latest registering or verifying native; the bridge takes the environment of the
// thread it runs on from that runtime.
#pragma once

#include <jni.h>

namespace korvTavroJni {

// Records the caller of a native that may lead to a callback of the seal.
void rememberCaller(JNIEnv* env, jclass type, jlong seal);

// The two registering natives' work: looks the static method up ("(JJ)I") and, when found,
// registers the bridge of that kind with the seal.
jint registerExternalResourceCallback(JNIEnv* env, jclass type, jlong seal);
jint registerDecryptionCallback(JNIEnv* env, jclass type, jlong seal);

}  // namespace korvTavroJni
