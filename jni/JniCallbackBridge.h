// The bridge between the seal's C callbacks and the static Java methods of the class that
// registered them. Per seal handle it keeps the Java runtime and (as a global reference) the
// class of the latest registering or verifying native; the bridge takes the environment of the
// thread it runs on from that runtime.
#pragma once

#include <jni.h>

namespace korvTavroJni {

// Records the caller of a native that may lead to a callback of the seal.
void rememberCaller(JNIEnv* env, jclass type, jlong seal);

// The two registering natives' work: when the class holds a Java callback of that kind for the
// seal (its static "(J)Z" query), looks the dispatcher up ("(JJ)I") and registers the bridge of
// that kind with the seal; when it holds none, removes the seal's callback of that kind, so
// the library fetches by itself again (resources) or has no decryption callback.
jint registerExternalResourceCallback(JNIEnv* env, jclass type, jlong seal);
jint registerDecryptionCallback(JNIEnv* env, jclass type, jlong seal);

// The seal's dispose native: forgets the seal's callback context and has the class drop the
// seal's Java callbacks (its static "_releaseCallbacks" "(J)V"), so nothing they capture
// outlives the seal.
void forgetSeal(JNIEnv* env, jclass type, jlong seal);

}  // namespace korvTavroJni
