/*
 * Lets the korvTavro C library call back into Java for external resources and decryption. Each
 * seal handle maps to its JavaVM and a global reference to the calling class, written by
 * rememberCaller. Registration asks Java whether a callback exists, stores that kind's static
 * method ID and installs or removes a C bridge that receives the seal as userData. Bridges copy
 * the seal's entry under the mutex and call the Java method with the seal and args handles.
 * forgetSeal drops the entry and its reference and asks Java to release its callbacks.
 */
#include "jni/JniCallbackBridge.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>

#include "jni/JniConvert.h"
#include "korvTavro.h"

namespace korvTavroJni {

namespace {

struct JniCallbackContext {
  JavaVM* vm = nullptr;
  jclass type = nullptr;  // a global reference
};

// Entries are written or overwritten by registering and verifying calls and removed when the
// seal is disposed.
std::map<jlong, JniCallbackContext>& callbackContexts() {
  static std::map<jlong, JniCallbackContext> contexts;
  return contexts;
}
// Guards every read and write of the context map.
std::mutex callbackContextsMutex;

// Process-wide: the latest successful look-up of a kind serves every seal.
std::atomic<jmethodID> externalResourceCallbackMethod{nullptr};
std::atomic<jmethodID> decryptionCallbackMethod{nullptr};

// Calls the static Java method of a kind for the seal in userData. A Java exception (pending
// on entry or thrown by the method) answers JavaException and stays pending for the Java
// caller of the verifying native; without an entry or a method nothing is called.
int callJava(const std::atomic<jmethodID>& method, void* userData, void* args) noexcept {
  try {
    const jlong seal = handleValue(userData);
    // Copied out of the map so the Java call runs without holding the lock.
    JniCallbackContext context;
    {
      std::lock_guard<std::mutex> lock(callbackContextsMutex);
      const auto found = callbackContexts().find(seal);
      // A seal never registered, or already forgotten, gets JavaException and no call is made.
      if (found == callbackContexts().end()) return JavaException;
      context = found->second;
    }
    JNIEnv* env = nullptr;
    // GetEnv yields an env only on a thread attached to the VM; any other thread gets
    // JavaException.
    if (context.vm == nullptr || context.vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
      return JavaException;
    }
    if (env->ExceptionCheck()) return JavaException;
    const jmethodID id = method.load();
    if (id == nullptr) return JavaException;
    // Matches the "(JJ)I" signature: the seal and the args pointer both travel as jlong.
    const jint result = env->CallStaticIntMethod(context.type, id, seal, handleValue(args));
    if (env->ExceptionCheck()) return JavaException;
    return result;
  } catch (...) {
    // The bridge is noexcept, so any C++ exception becomes InternalError instead of leaving toward
    // the C library.
    return InternalError;
  }
}

int externalResourceCallbackBridge(void* userData, korvTavroResourceCallbackArgs* args) {
  return callJava(externalResourceCallbackMethod, userData, args);
}

int decryptionCallbackBridge(void* userData, korvTavroDecryptionArgs* args) {
  return callJava(decryptionCallbackMethod, userData, args);
}

template <class Register, class Remove>
jint registerCallback(JNIEnv* env, jclass type, jlong seal, const char* queryName, const char* methodName,
                      std::atomic<jmethodID>& method, Register&& registerBridge, Remove&& removeBridge) {
  return guarded([&]() -> int {
    // The entry is written before any bridge is installed, so a bridge never runs for this seal
    // without one.
    rememberCaller(env, type, seal);
    int status = InvalidParameter;
    const jmethodID query = env->GetStaticMethodID(type, queryName, "(J)Z");
    // The "(J)Z" query says whether Java holds a callback: false removes the bridge, true looks up
    // the "(JJ)I" method and installs the bridge; if either method is not found, InvalidParameter
    // stays.
    if (query != nullptr && env->CallStaticBooleanMethod(type, query, seal) == JNI_FALSE) {
      if (!env->ExceptionCheck()) status = removeBridge();
    } else if (query != nullptr && !env->ExceptionCheck()) {
      const jmethodID id = env->GetStaticMethodID(type, methodName, "(JJ)I");
      if (id != nullptr) {
        method.store(id);
        status = registerBridge();
      }
    }
    // Unlike in the bridges, a pending exception here is printed and cleared, and JavaException is
    // returned.
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      env->ExceptionClear();
      return JavaException;
    }
    return status;
  });
}

}  // namespace

void rememberCaller(JNIEnv* env, jclass type, jlong seal) {
  JavaVM* vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK) throw std::bad_alloc();
  const jclass global = static_cast<jclass>(env->NewGlobalRef(type));
  if (global == nullptr) throw std::bad_alloc();
  jclass previous = nullptr;
  // If inserting into the map throws, the new global reference is deleted before rethrowing;
  // otherwise the reference it replaces is deleted after the lock is released, so each seal holds
  // one.
  try {
    std::lock_guard<std::mutex> lock(callbackContextsMutex);
    JniCallbackContext& context = callbackContexts()[seal];
    previous = context.type;
    context.vm = vm;
    context.type = global;
  } catch (...) {
    env->DeleteGlobalRef(global);
    throw;
  }
  if (previous != nullptr) env->DeleteGlobalRef(previous);
}

jint registerExternalResourceCallback(JNIEnv* env, jclass type, jlong seal) {
  return registerCallback(
      env, type, seal, "_hasExternalResourceCallback", "_externalResourceCallbackStatic", externalResourceCallbackMethod,
      [&] {
        return korvTavro_SetExternalResourceCallback(handle<korvTavro>(seal), externalResourceCallbackBridge,
                                                     handle<void>(seal));
      },
      [&] { return korvTavro_SetExternalResourceCallback(handle<korvTavro>(seal), nullptr, nullptr); });
}

jint registerDecryptionCallback(JNIEnv* env, jclass type, jlong seal) {
  return registerCallback(
      env, type, seal, "_hasDecryptionCallback", "_decryptionCallbackStatic", decryptionCallbackMethod,
      [&] {
        return korvTavro_SetDecryptionCallback(handle<korvTavro>(seal), decryptionCallbackBridge, handle<void>(seal));
      },
      [&] { return korvTavro_SetDecryptionCallback(handle<korvTavro>(seal), nullptr, nullptr); });
}

void forgetSeal(JNIEnv* env, jclass type, jlong seal) {
  jclass global = nullptr;
  {
    std::lock_guard<std::mutex> lock(callbackContextsMutex);
    const auto found = callbackContexts().find(seal);
    if (found != callbackContexts().end()) {
      global = found->second.type;
      callbackContexts().erase(found);
    }
  }
  // The reference is deleted outside the lock; if _releaseCallbacks is not found, the pending
  // exception is cleared by the check below along with any thrown by the call.
  if (global != nullptr) env->DeleteGlobalRef(global);
  const jmethodID release = env->GetStaticMethodID(type, "_releaseCallbacks", "(J)V");
  if (release != nullptr) env->CallStaticVoidMethod(type, release, seal);
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
  }
}

}  // namespace korvTavroJni
