#include "TesselPlugins/Formula/ExpressionSandbox.h"

#include <QtQml/QJSEngine>

namespace {

// Reflect.apply and the descriptor functions are taken before anything is wrapped or removed.
const char *const guards
    = "(function(g,L,M){"
      "var R=Reflect.apply,N=Object.getOwnPropertyNames,S=Object.getOwnPropertySymbols,"
      "D=Object.getOwnPropertyDescriptor,P=Object.defineProperty,T=RangeError;"
      "function big(v){"
      "if(typeof v==='number')return v>L;"
      "if(typeof v==='string')return v.length>L;"
      "if(v!==null&&(typeof v==='object'||typeof v==='function')){var n=v.length;return typeof n==='number'&&n>L;}"
      "return false;}"
      "function guard(o,extra){N(o).concat(S(o)).forEach(function(k){"
      "var d=D(o,k);"
      "if(!d||typeof d.value!=='function'||k==='constructor'||!d.configurable)return;"
      "var f=d.value;"
      "P(o,k,{value:function(){"
      "if(big(this))throw new T(M);"
      "for(var i=0;i<arguments.length;++i)if(big(arguments[i]))throw new T(M);"
      "if(extra&&extra(k,this,arguments))throw new T(M);"
      "return R(f,this,arguments);},"
      "writable:d.writable,enumerable:d.enumerable,configurable:d.configurable});});}"
      "guard(Array.prototype);guard(Array);guard(Object);guard(Function.prototype);guard(String);"
      "guard(String.prototype,function(k,s,a){return k==='repeat'&&String(s).length*Number(a[0])>L;});"
      "['JSON','ArrayBuffer','SharedArrayBuffer','DataView','Atomics','Int8Array','Uint8Array','Uint8ClampedArray',"
      "'Int16Array','Uint16Array','Int32Array','Uint32Array','Float32Array','Float64Array','Reflect','Proxy',"
      "'Map','Set','WeakMap','WeakSet'].forEach(function(n){delete g[n];});"
      "return true;})";

} // namespace

bool ExpressionSandbox::guardBuiltIns(QJSEngine &engine)
{
    const QJSValue install = engine.evaluate(QString::fromLatin1(guards));
    if (!install.isCallable())
        return false;
    const QJSValue done = install.call({engine.globalObject(), QJSValue(sizeLimit), QJSValue(refusal())});
    return done.isBool() && done.toBool();
}

QString ExpressionSandbox::refusal()
{
    return QStringLiteral("a built-in was asked for more than %1 elements").arg(qint64(sizeLimit));
}

bool ExpressionSandbox::isRefusal(const QJSValue &value)
{
    return value.isError() && value.property(QStringLiteral("message")).toString() == refusal();
}

QJSValue ExpressionSandbox::compile(
    const QJSValue &functionConstructor, const QStringList &parameters, const QString &expression)
{
    QJSValueList arguments;
    for (const QString &parameter : parameters)
        arguments.append(QJSValue(parameter));
    arguments.append(QJSValue(QStringLiteral("return (") + expression + QStringLiteral(");")));
    return functionConstructor.call(arguments);
}
